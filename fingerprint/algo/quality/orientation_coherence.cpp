/*
 * Measures how far gradient strength gathers in a few directions, block by block. The image is
 * widened to Q8, smoothed and narrowed again before coherenceGradients fills the angle and
 * magnitude images. orientationEnergy then turns each block into a normalised histogram, and
 * strongestBins picks the values that enter the sum. One histogram image serves all blocks, so its
 * bins must be used before the next call clears them.
 */
#include "quality/orientation_coherence.h"

#include "core/alg_memory.h"
#include "core/fixed_point.h"
#include "features/pyramid.h"
#include "features/smooth_image.h"
#include "core/wrap32.h"
#include "core/q_format.h"

namespace {

constexpr int32_t kGridSide = 4;
constexpr int32_t kStrongestBins = 3;

// The three largest values of the histogram, by repeated selection of the
// first largest of the remaining bins.
void strongestBins(const int32_t* bins, int32_t top[kStrongestBins]) {
  // The selection swaps entries, so it works on a copy and leaves the histogram in order.
  int32_t sorted[kOrientationBins];
  for (int32_t b = 0; b < kOrientationBins; ++b) sorted[b] = bins[b];
  for (int32_t i = 0; i < kStrongestBins; ++i) {
    // Slots before i hold the values already picked, so equal bins are each taken once.
    int32_t best = i;
    for (int32_t j = i + 1; j < kOrientationBins; ++j) {
      if (sorted[j] > sorted[best]) best = j;
    }
    const int32_t swap = sorted[i];
    sorted[i] = sorted[best];
    sorted[best] = swap;
    top[i] = sorted[i];
  }
}

}  // namespace

void coherenceGradients(const AlgImage* smoothed, AlgImage* anglesImage, AlgImage* magnitudesImage) {
  const int32_t w = smoothed->width;
  const int32_t h = smoothed->height;
  const auto* s = static_cast<const uint8_t*>(smoothed->data);
  auto* angles = static_cast<int32_t*>(anglesImage->data);
  auto* magnitudes = static_cast<int32_t*>(magnitudesImage->data);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // At x = 0 the pair is columns 0 and 1, at the last column w − 2 and w − 1. Border
      // differences thus span one pixel instead of two, and a width of 1 would read past the row.
      const int32_t left = x == 0 ? 0 : (x == w - 1 ? w - 2 : x - 1);
      const int32_t right = x == 0 ? 1 : (x == w - 1 ? w - 1 : x + 1);
      const int32_t up = y == 0 ? 0 : (y == h - 1 ? h - 2 : y - 1);
      const int32_t down = y == 0 ? 1 : (y == h - 1 ? h - 1 : y + 1);
      int32_t gx = s[y * w + right] - s[y * w + left];
      const int32_t gy = s[up * w + x] - s[down * w + x];
      // The steepest case, gx = gy = 255, has root 360 and is stored as 104.
      magnitudes[y * w + x] = static_cast<int32_t>(isqrt32(static_cast<uint32_t>(gx * gx + gy * gy)) & 255);
      int32_t angle = atan2Q12(&gy, &gx);
      if (angle < 0) angle += kTwoPiQ12;
      angles[y * w + x] = angle;
    }
  }
}

void orientationEnergy(AlgImage* histogram, const AlgImage* angles, const AlgImage* magnitudes, int32_t y0,
                       int32_t x0, int32_t rows, int32_t columns) {
  auto* bins = static_cast<int32_t*>(histogram->data);
  alg_memset(bins, 0, static_cast<size_t>(histogram->size));
  const auto* a = static_cast<const int32_t*>(angles->data);
  const auto* m = static_cast<const int32_t*>(magnitudes->data);
  const int32_t w = angles->width;
  for (int32_t b = 0; b < kOrientationBins; ++b) {
    // Bin 0 ends and bin 1 starts at 25736 / 9 = 2859, so an angle of 2859 adds to both. The last
    // bin ends at 25736, which covers the largest angle, 25735.
    const int32_t lo = (b * kTwoPiQ12) / kOrientationBins;
    const int32_t hi = ((b + 1) * kTwoPiQ12) / kOrientationBins;
    for (int32_t y = y0; y < y0 + rows; ++y) {
      for (int32_t x = x0; x < x0 + columns; ++x) {
        const int32_t angle = a[y * w + x];
        if (angle >= lo && angle <= hi) bins[b] = wrapAdd32(bins[b], m[y * w + x]);
      }
    }
  }
  uint32_t sumOfSquares = 0;
  for (int32_t b = 0; b < kOrientationBins; ++b) {
    sumOfSquares += static_cast<uint32_t>(bins[b]) * static_cast<uint32_t>(bins[b]);
  }
  // The + 1 avoids a division by zero in a flat block, whose bins stay 0. Bins of 30 and 40 have
  // root 50 and become 38550 and 51400 after division by 51.
  const auto divisor = static_cast<int32_t>(isqrt32(sumOfSquares) + 1);
  for (int32_t b = 0; b < kOrientationBins; ++b) bins[b] = wrapMul32(bins[b], kOneQ16) / divisor;
}

bool orientationCoherence(const AlgImage* image, int32_t* coherence) {
  *coherence = 0;
  const int32_t w = image->width;
  const int32_t h = image->height;
  if (w < 2 || h < 2) return true;  // no gradient to measure
  AlgImage* q8 = createImage(w, h, 2);
  AlgImage* smoothed = createImage(w, h, 1);
  AlgImage* angles = createImage(w, h, 4);
  AlgImage* magnitudes = createImage(w, h, 4);
  AlgImage* histogram = createImage(kOrientationBins, 1, 4);
  bool ok = q8 != nullptr && smoothed != nullptr && angles != nullptr && magnitudes != nullptr &&
            histogram != nullptr;
  if (ok) {
    u8ToQ8(image, q8);
    ok = smoothImageFixed(q8, q8);
  }
  if (ok) {
    q8ToU8(q8, smoothed);
    coherenceGradients(smoothed, angles, magnitudes);
    // Remainders are dropped: at width 90 a block has 22 columns and the last two columns are not
    // measured. A side below 4 makes the blocks empty and the result 0.
    const int32_t bw = w / kGridSide;
    const int32_t bh = h / kGridSide;
    int64_t acc = 0;
    for (int32_t r = 0; r < kGridSide; ++r) {
      for (int32_t c = 0; c < kGridSide; ++c) {
        orientationEnergy(histogram, angles, magnitudes, r * bh, c * bw, bh, bw);
        int32_t top[kStrongestBins];
        strongestBins(static_cast<const int32_t*>(histogram->data), top);
        // A squared bin is its share of the block's energy, and 64 bits are needed since t can
        // approach 65536. Bins of 38550 and 51400 add 22676 + 40313 = 62989, close to the full
        // 65536; the shift by 4 afterwards averages the 16 blocks.
        for (int32_t t : top) acc += (static_cast<int64_t>(t) * t) >> 16;
      }
    }
    *coherence = static_cast<int32_t>(static_cast<uint32_t>(acc >> 4));
  }
  releaseImageRef(&q8);
  releaseImageRef(&smoothed);
  releaseImageRef(&angles);
  releaseImageRef(&magnitudes);
  releaseImageRef(&histogram);
  return ok;
}
