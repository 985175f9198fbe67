/*
 * Decides whether a candidate image overwrites the enhanced one, by measuring both on transposed
 * copies. Each measure first builds a mask of the textured area, and the enhanced image is
 * measured first because its banding alone can settle the answer. The Checked functions report
 * lack of memory through their return value, which keeps it apart from a measured 0; the public
 * wrappers merge the two. No state is kept between calls.
 */
#include "fourier/enhanced_refresh.h"

#include "core/alg_memory.h"
#include "core/fixed_point.h"
#include "core/fixed_shift.h"
#include "core/square_morphology.h"
#include "frame_geometry.h"

namespace {

// Border of the texture canvas: wider than the 10 × 10 window reaches, so
// the closing sees zeros, not the image edge, around the image.
constexpr int32_t kCanvasBorder = 11;
constexpr int32_t kClosingWindow = 10;
constexpr int32_t kFrameSide = kFrameWidth;
// The transposition and both measures use a single side length for rows and columns, so a frame
// that is not square must not compile.
static_assert(kFrameWidth == kFrameHeight);

bool isTexture(uint8_t sample) { return sample >= kTextureLow && sample <= kTextureHigh; }

// Textured-area mask of the w × h image into mask (w × h bytes, 0 or 255);
// adds the texture samples to *sum and counts them. False without memory.
bool textureMask(const uint8_t* image, int32_t w, int32_t h, uint8_t* mask, int64_t* sum,
                 int32_t* count) {
  // An 80 × 80 image gets a canvas of 102 × 102, and its first sample lands at 11 × 102 + 11 =
  // 1133.
  const int32_t canvasCols = w + 2 * kCanvasBorder;
  const int32_t canvasRows = h + 2 * kCanvasBorder;
  const size_t canvasBytes = static_cast<size_t>(canvasCols) * static_cast<size_t>(canvasRows);
  auto* canvas = static_cast<uint8_t*>(alg_malloc(canvasBytes));
  if (canvas == nullptr) return false;
  alg_memset(canvas, 0, canvasBytes);
  int64_t total = 0;
  int32_t n = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t sample = image[y * w + x];
      if (!isTexture(sample)) continue;
      canvas[(y + kCanvasBorder) * canvasCols + x + kCanvasBorder] = 255;
      // Sum and count cover the raw texture samples, not the final mask, which may gain filled
      // holes and lose thin areas.
      total += sample;
      ++n;
    }
  }
  // The second erosion removes small specks: a lone sample grows to 10 × 10, shrinks back to one
  // sample and then vanishes. Larger areas end up with their outline pulled in.
  const bool ok =
      squareMorphology(SquareMorphology::kDilate, canvas, canvas, kClosingWindow, 1, canvasRows,
                       canvasCols) &&
      squareMorphology(SquareMorphology::kErode, canvas, canvas, kClosingWindow, 2, canvasRows,
                       canvasCols);
  // The mask, sum and count are written only after both steps succeed, so a failure leaves the
  // caller's values alone.
  if (ok) {
    for (int32_t y = 0; y < h; ++y) {
      alg_memcpy(mask + y * w, canvas + (y + kCanvasBorder) * canvasCols + kCanvasBorder,
                 static_cast<size_t>(w));
    }
    *sum = total;
    *count = n;
  }
  alg_free(canvas);
  return ok;
}

bool stripeMeasureChecked(const uint8_t* image, int32_t w, int32_t h, int32_t* out) {
  *out = 0;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* mask = static_cast<uint8_t*>(alg_malloc(pixels));
  auto* colMean = static_cast<int32_t*>(alg_malloc(static_cast<size_t>(w) * sizeof(int32_t)));
  int64_t sum = 0;
  int32_t count = 0;
  // The order matters: textureMask writes through mask and must not run unless both buffers exist.
  if (mask == nullptr || colMean == nullptr || !textureMask(image, w, h, mask, &sum, &count)) {
    alg_free(mask);
    alg_free(colMean);
    return false;
  }
  // The + 1 keeps an image without texture from dividing by zero.
  const int64_t fill = sum / (count + 1);

  auto columnMasked = [&](int32_t c) {
    for (int32_t y = 0; y < h; ++y) {
      if (mask[y * w + c] != 0) return true;
    }
    return false;
  };
  int32_t left = 0;
  for (int32_t c = 0; c < w; ++c) {
    if (columnMasked(c)) {
      left = c;
      break;
    }
  }
  int32_t last = 0;
  // Stays −1 when no masked column is found, which makes left < right false and the result 0. The
  // scan ends at column 1, so a mask in column 0 alone gives the same result.
  int32_t right = -1;
  for (int32_t c = w - 1; c >= 1; --c) {
    if (columnMasked(c)) {
      last = c;
      right = c - 1;
      break;
    }
  }

  for (int32_t c = 0; c < w; ++c) {
    // The mean covers the full height. Samples outside the mask enter as the average texture grey,
    // so that dark or bright background does not show up as a jump between columns.
    int64_t column = 0;
    for (int32_t y = 0; y < h; ++y) {
      column += mask[y * w + c] != 0 ? static_cast<int64_t>(image[y * w + c]) : fill;
    }
    // Q8 column mean, truncating.
    colMean[c] = static_cast<int32_t>((column * 256) / h);
  }

  // With masked columns 10 to 12, left is 10, right 11 and last 12, so one jump is summed. A jump
  // of two grey levels, 512 in Q8, at width 80 gives 512 × 80 / 3 = 13653, and >> 8 leaves 53. Two
  // masked columns give left = right and the result 0.
  if (left < right) {
    int64_t total = 0;
    for (int32_t c = left; c < right; ++c) {
      const int32_t jump = colMean[c + 1] - colMean[c];
      total += jump < 0 ? -jump : jump;
    }
    // 64 bits: total × w leaves 32 bits for images wider than about 400.
    *out = static_cast<int32_t>(shiftRightFloor((total * w) / (last - left + 1), 8));
  }
  alg_free(mask);
  alg_free(colMean);
  return true;
}

bool maskedCorrelationChecked(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h,
                              int32_t* out) {
  *out = 0;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* mask = static_cast<uint8_t*>(alg_malloc(pixels));
  auto* ma = static_cast<uint8_t*>(alg_malloc(pixels));
  auto* mb = static_cast<uint8_t*>(alg_malloc(pixels));
  int64_t sum = 0;
  int32_t count = 0;
  const bool ok = mask != nullptr && ma != nullptr && mb != nullptr &&
                  textureMask(a, w, h, mask, &sum, &count);
  if (ok) {
    // The mask of a is applied to both images, so they are compared over the same samples even
    // where b has texture elsewhere.
    for (size_t i = 0; i < pixels; ++i) {
      ma[i] = mask[i] != 0 ? a[i] : kMaskedGrey;
      mb[i] = mask[i] != 0 ? b[i] : kMaskedGrey;
    }
    // The argument order does not matter, since the correlation is symmetric in its two images.
    normCrossCorr(mb, ma, out, w, h);
  }
  alg_free(mask);
  alg_free(ma);
  alg_free(mb);
  return ok;
}

// Source and destination must be different buffers; in place, samples would be overwritten before
// they are read.
void transpose80(const uint8_t* src, uint8_t* dst) {
  for (int32_t y = 0; y < kFrameSide; ++y) {
    for (int32_t x = 0; x < kFrameSide; ++x) {
      dst[x * kFrameSide + y] = src[y * kFrameSide + x];
    }
  }
}

// The decision on the transposed images; false when a measure had no
// memory. s2 and c are only measured when s1 does not settle it.
bool shouldReplace(const uint8_t* a, const uint8_t* b, int32_t threshold, bool* replace) {
  *replace = false;
  int32_t s1 = 0;
  if (!stripeMeasureChecked(a, kFrameSide, kFrameSide, &s1)) return false;
  // Returning true with *replace still false means "decided, keep the image", which callers must
  // not confuse with a failure.
  if (s1 < threshold) return true;
  int32_t s2 = 0;
  int32_t c = 0;
  if (!stripeMeasureChecked(b, kFrameSide, kFrameSide, &s2) ||
      !maskedCorrelationChecked(a, b, kFrameSide, kFrameSide, &c)) {
    return false;
  }
  *replace = refreshReplaces(s1, s2, c, threshold);
  return true;
}

}  // namespace

int32_t stripeMeasure(const uint8_t* image, int32_t w, int32_t h) {
  int32_t measure = 0;
  stripeMeasureChecked(image, w, h, &measure);
  // After a failure this is 0, because the checked function clears its output first. Callers that
  // must tell this from an image without banding need the checked form.
  return measure;
}

int32_t maskedCorrelation(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h) {
  int32_t correlation = 0;
  maskedCorrelationChecked(a, b, w, h, &correlation);
  return correlation;
}

void normCrossCorr(const uint8_t* x, const uint8_t* y, int32_t* out, int32_t w, int32_t h) {
  *out = 0;
  const int64_t n = static_cast<int64_t>(w) * h;
  if (n <= 0) return;
  uint64_t sumX = 0;
  uint64_t sumY = 0;
  for (int64_t i = 0; i < n; ++i) {
    sumX += x[i];
    sumY += y[i];
  }
  // Means in Q8; only their integer parts are subtracted.
  const uint64_t mean8x = (sumX * 256) / static_cast<uint64_t>(n);
  const uint64_t mean8y = (sumY * 256) / static_cast<uint64_t>(n);
  // Dropping the fraction, so that 100.9 becomes 100, still gives a constant image deviations of
  // exactly zero, which the test for d == 0 depends on.
  const auto meanX = static_cast<int32_t>(mean8x >> 8);
  const auto meanY = static_cast<int32_t>(mean8y >> 8);
  int64_t sxx = 0;
  int64_t sxy = 0;
  int64_t syy = 0;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t dx = static_cast<int32_t>(x[i]) - meanX;
    const int64_t dy = static_cast<int32_t>(y[i]) - meanY;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  // Low 64 bits of the product, wrapping like the 64-bit multiply it is.
  const uint32_t d = isqrt64(static_cast<uint64_t>(sxx) * static_cast<uint64_t>(syy));
  // Avoids dividing by zero when an image is constant. Otherwise, with Sxx = Syy = 10000, an Sxy
  // of 10000 gives 256 and −5000 gives −128.
  if (d == 0) return;
  *out = static_cast<int32_t>((sxy * 256) / static_cast<int64_t>(d));
}

bool refreshReplaces(int32_t s1, int32_t s2, int32_t c, int32_t changeThreshold) {
  if (s1 < changeThreshold) return false;
  // 64 bits: the limits multiply T by up to 2000 × 179, which leaves 32
  // bits for a large T.
  const int64_t t = changeThreshold;
  // For T = 1000 the limit is 205000 >> 8 = 800. The bound on c also keeps the old image when the
  // two are nearly identical.
  if (s1 < 2000) return s2 < shiftRightFloor(t * 205, 8) && c <= 249;
  // Starts at the same limit as the branch above and rises with s1: for T = 1000 and s1 = 3000 it
  // is (205000 + 89500) >> 8 = 1150. The correlation no longer counts here.
  if (s1 < 4000) return s2 < shiftRightFloor(t * 205 + (t * (s1 - 2000) * 179) / 2000, 8);
  return true;
}

bool refreshEnhanced(uint8_t* enhanced, const uint8_t* candidate, int32_t changeThreshold,
                     int32_t* changed) {
  auto* a = static_cast<uint8_t*>(alg_malloc(kFramePixels));
  auto* b = static_cast<uint8_t*>(alg_malloc(kFramePixels));
  bool replace = false;
  bool measured = false;
  if (a != nullptr && b != nullptr) {
    // Only the copies are turned; enhanced and candidate keep their orientation, so the
    // replacement below can copy candidate directly.
    transpose80(enhanced, a);
    transpose80(candidate, b);
    measured = shouldReplace(a, b, changeThreshold, &replace);
  }
  alg_free(a);
  alg_free(b);
  // Covers both a failed allocation here and one inside the measures, since measured is set only
  // by shouldReplace.
  if (!measured) return false;
  if (replace) {
    alg_memcpy(enhanced, candidate, kFramePixels);
    *changed = 2;
  }
  return true;
}
