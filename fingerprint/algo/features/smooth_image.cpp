// Row-streaming separable filter: each source row is read once, filtered
// horizontally into a ring row, and output rows are produced by the vertical
// pass as soon as the ring holds all the rows they need.
#include "features/smooth_image.h"

#include "core/alg_memory.h"

namespace {

// Horizontal pass of one row: padded holds the row with n − 1 mirrored
// border samples (n / 2 on each side).
void applyRowFilter(const uint16_t* padded, uint32_t* out, int32_t width, const uint32_t* kernel,
                    int32_t n) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += kernel[k] * padded[x + k];
    out[x] = sum >> 16;
  }
}

// Vertical pass of one output row from the n ring rows it depends on, top to
// bottom; symmetric taps are folded.
void applyColumnFilter(const uint32_t* const* rows, uint16_t* out, int32_t width,
                       const uint32_t* kernel, int32_t n) {
  const int32_t centre = n / 2;
  for (int32_t x = 0; x < width; ++x) {
    uint32_t sum = kernel[centre] * rows[centre][x];
    for (int32_t i = 1; i <= centre; ++i) {
      sum += kernel[centre + i] * (rows[centre + i][x] + rows[centre - i][x]);
    }
    out[x] = static_cast<uint16_t>(sum >> 16);
  }
}

// Working memory of one smoothImage call.
struct FilterBuffers {
  uint32_t* kernel;
  uint16_t* padded;
  uint32_t* ring;
  const uint32_t** rowPointers;
};

void releaseBuffers(FilterBuffers* buffers) {
  alg_free(buffers->kernel);
  alg_free(buffers->padded);
  alg_free(buffers->ring);
  alg_free(buffers->rowPointers);
}

int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

AlgPoint makePoint(int32_t x, int32_t y) { return AlgPoint{x, y}; }

int32_t borderInterpolate(int32_t p, int32_t len) {
  if (p >= 0 && p < len) return p;
  if (len == 1) return 0;
  while (p < 0 || p >= len) p = p < 0 ? -p : 2 * len - 2 - p;
  return p;
}

bool smoothImage(const AlgImage* src, AlgImage* dst, AlgPoint /*size*/, int32_t kernelIndex) {
  const int32_t width = src->width;
  const int32_t height = src->height;
  dst->width = width;
  dst->height = height;
  dst->step = 2 * width;
  if (width <= 0 || height <= 0) return true;

  const int32_t n = kSmoothingKernelsQ16[kernelIndex][0];
  const int32_t anchor = n / 2;
  const int32_t ringRows = n + 3;
  FilterBuffers buffers{
      static_cast<uint32_t*>(alg_malloc(sizeof(uint32_t) * static_cast<size_t>(n))),
      static_cast<uint16_t*>(alg_malloc(sizeof(uint16_t) * static_cast<size_t>(width + n - 1))),
      static_cast<uint32_t*>(alg_malloc(sizeof(uint32_t) * static_cast<size_t>(ringRows) *
                                        static_cast<size_t>(width))),
      static_cast<const uint32_t**>(alg_malloc(sizeof(uint32_t*) * static_cast<size_t>(n))),
  };
  if (buffers.kernel == nullptr || buffers.padded == nullptr || buffers.ring == nullptr ||
      buffers.rowPointers == nullptr) {
    releaseBuffers(&buffers);
    return false;
  }
  alg_memcpy(buffers.kernel, &kSmoothingKernelsQ16[kernelIndex][1], sizeof(uint32_t) * static_cast<size_t>(n));

  const auto* source = static_cast<const uint16_t*>(src->data);
  auto* destination = static_cast<uint16_t*>(dst->data);
  int32_t rowsRead = 0;
  for (int32_t y = 0; y < height; ++y) {
    // Mirrored rows below the image are rows already read, so the last row
    // needed is y + anchor clamped to the image.
    const int32_t lastNeeded = minimum(height - 1, y + anchor);
    for (; rowsRead <= lastNeeded; ++rowsRead) {
      const uint16_t* row = source + static_cast<size_t>(rowsRead) * static_cast<size_t>(width);
      for (int32_t j = 0; j < width + n - 1; ++j) buffers.padded[j] = row[borderInterpolate(j - anchor, width)];
      applyRowFilter(buffers.padded, buffers.ring + static_cast<size_t>(rowsRead % ringRows) * width, width,
                     buffers.kernel, n);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t sourceRow = borderInterpolate(y + i - anchor, height);
      buffers.rowPointers[i] = buffers.ring + static_cast<size_t>(sourceRow % ringRows) * width;
    }
    applyColumnFilter(buffers.rowPointers, destination + static_cast<size_t>(y) * width, width,
                      buffers.kernel, n);
  }
  releaseBuffers(&buffers);
  return true;
}

void boxBlur3(const AlgImage* src, AlgImage* dst) { smoothImage(src, dst, makePoint(-1, -1), kBoxKernel3); }

bool smoothImageFixed(const AlgImage* src, AlgImage* dst) {
  return smoothImage(src, dst, makePoint(-1, -1), kFrameKernel);
}
