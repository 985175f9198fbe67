#include "fourier/fourier_measures.h"

#include "core/alg_memory.h"
#include "fourier/fft.h"
#include "core/fixed_point.h"

namespace {

// The working images of one spectrum.
struct SpectrumBuffers {
  AlgImage* padded = nullptr;     // N × N bytes
  AlgImage* inRe = nullptr;       // N × N signed 32-bit
  AlgImage* inIm = nullptr;
  AlgImage* outRe = nullptr;
  AlgImage* outIm = nullptr;
  AlgImage* magnitude = nullptr;  // N × N, 4 or 8 bytes per value
};

void releaseBuffers(SpectrumBuffers* b) {
  releaseImageRef(&b->padded);
  releaseImageRef(&b->inRe);
  releaseImageRef(&b->inIm);
  releaseImageRef(&b->outRe);
  releaseImageRef(&b->outIm);
  releaseImageRef(&b->magnitude);
}

bool allocateBuffers(int32_t n, int32_t magnitudeBytes, SpectrumBuffers* b) {
  b->padded = createImage(n, n, 1);
  b->inRe = createImage(n, n, 4);
  b->inIm = createImage(n, n, 4);
  b->outRe = createImage(n, n, 4);
  b->outIm = createImage(n, n, 4);
  b->magnitude = createImage(n, n, magnitudeBytes);
  if (b->padded != nullptr && b->inRe != nullptr && b->inIm != nullptr && b->outRe != nullptr &&
      b->outIm != nullptr && b->magnitude != nullptr) {
    return true;
  }
  releaseBuffers(b);
  return false;
}

int32_t centred(int32_t k, int32_t n) { return k < n / 2 ? k + n / 2 : k - n / 2; }

// Zero-pads rows × cols source bytes (rows stride bytes apart) into the
// N × N byte image, then transforms it: outRe/outIm[k][l] = F(horizontal
// k, vertical l) of the row-reversed, ×256 padded image. False when an FFT
// had no memory.
bool transform2d(int32_t n, int32_t log2n, const uint8_t* source, int32_t stride, int32_t rows,
                 int32_t cols, SpectrumBuffers* b) {
  auto* padded = static_cast<uint8_t*>(b->padded->data);
  alg_memset(padded, 0, static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int32_t i = 0; i < rows; ++i) {
    alg_memcpy(padded + i * n, source + i * stride, static_cast<size_t>(cols));
  }
  auto* inRe = static_cast<int32_t*>(b->inRe->data);
  auto* inIm = static_cast<int32_t*>(b->inIm->data);
  auto* outRe = static_cast<int32_t*>(b->outRe->data);
  auto* outIm = static_cast<int32_t*>(b->outIm->data);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      inRe[i * n + j] = static_cast<int32_t>(padded[(n - 1 - i) * n + j]) * 256;
      inIm[i * n + j] = 0;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!fftTransform(n, inRe + i * n, inIm + i * n, outRe + i * n, outIm + i * n, log2n)) return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = 0; k < n; ++k) {
      inRe[k * n + i] = outRe[i * n + k];
      inIm[k * n + i] = outIm[i * n + k];
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    if (!fftTransform(n, inRe + k * n, inIm + k * n, outRe + k * n, outIm + k * n, log2n)) return false;
  }
  return true;
}

// re² + im² of one bin; unsigned 64 bits holds it for any 32-bit parts.
uint64_t powerOf(int32_t re, int32_t im) {
  const int64_t re64 = re;
  const int64_t im64 = im;
  return static_cast<uint64_t>(re64 * re64) + static_cast<uint64_t>(im64 * im64);
}

// Fills the 64-bit magnitude image with sqrtCordic64 of the power of every
// bin, centred. The power of an 8-bit image stays below 2^63.
void cordicMagnitudes(int32_t n, SpectrumBuffers* b) {
  const auto* re = static_cast<const int32_t*>(b->outRe->data);
  const auto* im = static_cast<const int32_t*>(b->outIm->data);
  auto* m = static_cast<int64_t*>(b->magnitude->data);
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t l = 0; l < n; ++l) {
      const uint64_t power = powerOf(re[k * n + l], im[k * n + l]);
      m[(n - 1 - centred(l, n)) * n + centred(k, n)] = sqrtCordic64(static_cast<int64_t>(power));
    }
  }
}

// Range of the n × n magnitudes: min from 10^16 and max from 0, strict
// comparisons.
void magnitudeRange(int32_t n, const int64_t* m, int64_t* minOut, int64_t* maxOut) {
  int64_t lo = 10000000000000000;
  int64_t hi = 0;
  for (int32_t i = 0; i < n * n; ++i) {
    if (m[i] < lo) lo = m[i];
    if (m[i] > hi) hi = m[i];
  }
  *minOut = lo;
  *maxOut = hi;
}

// (m − lo) × 255000 / (hi − lo), signed 64-bit truncating; 0 for a flat
// spectrum. A magnitude is at most about 256 × 2^31.5 (both parts of a bin
// are 32-bit values), so the product stays below 2^58.
int64_t normalised(int64_t m, int64_t lo, int64_t hi) {
  if (hi == lo) return 0;
  return ((m - lo) * 255000) / (hi - lo);
}

bool centredSpectrum(int32_t n, int32_t log2n, const AlgImage* image, int32_t width,
                     SpectrumBuffers* b) {
  if (!allocateBuffers(n, 8, b)) return false;
  if (!transform2d(n, log2n, static_cast<const uint8_t*>(image->data), width, n, n, b)) return false;
  cordicMagnitudes(n, b);
  return true;
}

// Mean normalised magnitude of the centred n × n spectrum over the bins
// off the centre row and column whose squared distance d² from the centre
// (n/2 − 1, n/2) lies in [minD2, maxD2], written to *mean; false, with
// *mean 0, when the spectrum cannot be computed.
bool annulusMean(int32_t n, int32_t log2n, const AlgImage* image, int32_t width, int32_t minD2,
                 int32_t maxD2, int32_t* mean) {
  *mean = 0;
  SpectrumBuffers b;
  if (!centredSpectrum(n, log2n, image, width, &b)) {
    releaseBuffers(&b);
    return false;
  }
  const auto* m = static_cast<const int64_t*>(b.magnitude->data);
  int64_t lo = 0;
  int64_t hi = 0;
  magnitudeRange(n, m, &lo, &hi);
  // At most 556 bins (the 64 × 64 disc) of at most 255000 each: the sum
  // fits 32 bits.
  int32_t sum = 0;
  int32_t count = 0;
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      const int32_t dr = r - (n / 2 - 1);
      const int32_t dc = c - n / 2;
      const int32_t d2 = dr * dr + dc * dc;
      if (dr == 0 || dc == 0 || d2 < minD2 || d2 > maxD2) continue;
      sum += static_cast<int32_t>(normalised(m[r * n + c], lo, hi));
      ++count;
    }
  }
  releaseBuffers(&b);
  *mean = sum / count;
  return true;
}

}  // namespace

bool spectrum128(const AlgImage* image, int32_t width, int32_t height, uint32_t* ringSum,
                 uint32_t* axisSum) {
  constexpr int32_t n = 128;
  *ringSum = 0;
  *axisSum = 0;
  // The padded copy holds 128 × 128; a larger image is clipped, not overrun.
  const int32_t cols = width < 0 ? 0 : (width > n ? n : width);
  const int32_t rows = height < 0 || cols == 0 ? 0 : (height > n ? n : height);
  SpectrumBuffers b;
  if (!allocateBuffers(n, 4, &b)) return false;
  if (!transform2d(n, 7, static_cast<const uint8_t*>(image->data), width, rows, cols, &b)) {
    releaseBuffers(&b);
    return false;
  }
  const auto* re = static_cast<const int32_t*>(b.outRe->data);
  const auto* im = static_cast<const int32_t*>(b.outIm->data);
  auto* m = static_cast<uint32_t*>(b.magnitude->data);
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t l = 0; l < n; ++l) {
      // Only the low 32 bits of power >> 16 reach the root, by definition
      // of the measure.
      const auto scaled = static_cast<uint32_t>(powerOf(re[k * n + l], im[k * n + l]) >> 16);
      m[(n - 1 - centred(l, n)) * n + centred(k, n)] = isqrt32(scaled) >> 8;
    }
  }

  uint32_t axis = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i >= 40 && i < 88) continue;
    axis += m[i * n + 64] + m[i * n + 65] + m[i * n + 66];
    axis += m[63 * n + i] + m[64 * n + i] + m[65 * n + i];
  }
  uint32_t ring = 0;
  for (int32_t r = 57; r <= 71; ++r) {
    if (r == 64) continue;
    for (int32_t c = 58; c <= 72; ++c) {
      if (c != 65) ring += m[r * n + c];
    }
  }
  *ringSum = ring;
  *axisSum = axis;
  releaseBuffers(&b);
  return true;
}

bool spectrum64(const AlgImage* image, int32_t width, int32_t /*height*/, int32_t* measure) {
  return annulusMean(64, 6, image, width, 0, 196, measure);
}

bool spectrum32(const AlgImage* image, int32_t width, int32_t /*height*/, int32_t* measure) {
  return annulusMean(32, 5, image, width, 9, 64, measure);
}

bool spectrum64Measure(const AlgImage* image, int32_t* measure) {
  return spectrum64(image, image->width & 255, image->height & 255, measure);
}

bool spectrum32Measure(const AlgImage* image, int32_t* measure) {
  return spectrum32(image, image->width & 255, image->height & 255, measure);
}
