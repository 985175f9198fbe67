/*
 * Smooths an image in place with a separable filter, shared by two entry points that differ only
 * in pixel type and constants. The image is first copied with its mirrored border, then filtered
 * along rows into a second buffer and along columns back into data. Since data is written only in
 * that last pass, a failed allocation leaves it intact.
 */
#include "quality/mirror_smoothing.h"

#include <cstddef>

#include "core/alg_memory.h"
#include "core/fixed_shift.h"
#include "features/smooth_image.h"

namespace {

constexpr int64_t kBinomial5Q8[5] = {16, 64, 96, 64, 16};
constexpr int64_t kBox15Q16[15] = {292, 292, 292, 292, 292, 292, 292, 292, 292, 292, 292, 292, 292, 292, 292};

struct MirrorFilter {
  const int64_t* kernel;
  int32_t taps;         // odd; the radius is taps / 2
  int32_t rowShift;     // horizontal: Σ k·p >> rowShift
  int64_t columnScale;  // vertical: (columnScale · Σ k·h) >> columnShift
  int32_t columnShift;
};

constexpr MirrorFilter kSmooth5Tap{kBinomial5Q8, 5, 8, 1, 8};
// Truncating the row sums can outweigh the gain: a constant 1000 gives h = 4380000 >> 16 = 66,
// then 225 · 4380 · 66 >> 16 = 992.
constexpr MirrorFilter kTableSmooth{kBox15Q16, 15, 16, 225, 16};

template <typename Pixel>
bool filterMirrored(Pixel* data, int32_t height, int32_t width, const MirrorFilter& f) {
  if (height <= 0 || width <= 0) return true;
  const int32_t r = f.taps / 2;
  const int32_t paddedWidth = width + 2 * r;
  const int32_t paddedHeight = height + 2 * r;
  auto* padded = static_cast<int64_t*>(
      alg_malloc(sizeof(int64_t) * static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight)));
  auto* horizontal = static_cast<int64_t*>(
      alg_malloc(sizeof(int64_t) * static_cast<size_t>(width) * static_cast<size_t>(paddedHeight)));
  // One allocation may have succeeded without the other, so both are released.
  if (padded == nullptr || horizontal == nullptr) {
    alg_free(padded);
    alg_free(horizontal);
    return false;
  }
  for (int32_t y = 0; y < paddedHeight; ++y) {
    const Pixel* row = data + static_cast<size_t>(borderInterpolate(y - r, height)) * static_cast<size_t>(width);
    for (int32_t x = 0; x < paddedWidth; ++x) {
      padded[y * paddedWidth + x] = row[borderInterpolate(x - r, width)];
    }
  }
  for (int32_t y = 0; y < paddedHeight; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      // Padded column x + i is source column x + i − r, which centres the kernel on x.
      for (int32_t i = 0; i < f.taps; ++i) sum += f.kernel[i] * padded[y * paddedWidth + x + i];
      horizontal[y * width + x] = shiftRightTowardZero(sum, f.rowShift);
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int64_t sum = 0;
      // Row y + i is source row y + i − r, so the border rows had to be filtered horizontally too.
      for (int32_t i = 0; i < f.taps; ++i) sum += f.kernel[i] * horizontal[(y + i) * width + x];
      data[y * width + x] = static_cast<Pixel>(shiftRightTowardZero(f.columnScale * sum, f.columnShift));
    }
  }
  alg_free(padded);
  alg_free(horizontal);
  return true;
}

}  // namespace

bool smooth5Tap(uint16_t* data, int32_t height, int32_t width) {
  return filterMirrored(data, height, width, kSmooth5Tap);
}

bool tableSmooth(int32_t* data, int32_t height, int32_t width) {
  return filterMirrored(data, height, width, kTableSmooth);
}
