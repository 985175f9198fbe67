/*
 * Turns a 16-bit image into an inverted 8-bit one by placing every pixel between two local bounds.
 * stretchToU8 first runs crossExtremes over the whole image, filling the caller's scratch with the
 * maxima followed by the minima, and only then asks diagonalEnvelope for each pixel's bounds,
 * because those read the scratch one row and column ahead. noiseFloor separately derives, from the
 * raw frame and the background, the difference below which a pixel is forced to white.
 */
#include "frames/preprocess_stretch.h"

namespace {

constexpr uint16_t kMaxSample16 = 0xFFFF;
constexpr int32_t kWhite = 255;

int32_t minI(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maxI(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t absDifference(const uint16_t* frame, const int16_t* background, int32_t i) {
  const int32_t d = background[i] - int32_t{frame[i]};
  return d < 0 ? -d : d;
}

// Step 1: extremes of src over each pixel's clipped cross.
void crossExtremes(const uint16_t* src, uint16_t* hi, uint16_t* lo, int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Neither seed survives: the clipped cross contains the pixel itself, so lo ≤ src ≤ hi holds
      // at each position.
      uint16_t top = 0;
      uint16_t bottom = kMaxSample16;
      for (int32_t r = maxI(y - kEnvelopeArm, 0); r <= minI(y + kEnvelopeArm, h - 1); ++r) {
        const uint16_t v = src[r * w + x];
        if (v > top) top = v;
        if (v < bottom) bottom = v;
      }
      for (int32_t c = maxI(x - kEnvelopeArm, 0); c <= minI(x + kEnvelopeArm, w - 1); ++c) {
        const uint16_t v = src[y * w + c];
        if (v > top) top = v;
        if (v < bottom) bottom = v;
      }
      hi[y * w + x] = top;
      lo[y * w + x] = bottom;
    }
  }
}

// Step 2 for one pixel: the envelope over the two diagonals of its clipped
// 3 × 3 neighbourhood.
void diagonalEnvelope(const uint16_t* hi, const uint16_t* lo, int32_t y, int32_t x, int32_t h, int32_t w,
                      uint16_t* upper, uint16_t* lower) {
  const int32_t r0 = maxI(y - 1, 0);
  const int32_t r1 = minI(y + 2, h);
  const int32_t c0 = maxI(x - 1, 0);
  const int32_t c1 = minI(x + 2, w);
  // The crosses of any two visited pixels meet inside the image, so upper cannot fall below lower
  // and the caller's divisor is positive whenever the two differ.
  uint16_t up = kMaxSample16;
  uint16_t down = 0;
  for (int32_t r = r0, c = c0; r < r1 && c < c1; ++r, ++c) {
    if (hi[r * w + c] < up) up = hi[r * w + c];
    if (lo[r * w + c] > down) down = lo[r * w + c];
  }
  for (int32_t r = r1 - 1, c = c0; r >= r0 && c < c1; --r, ++c) {
    if (hi[r * w + c] < up) up = hi[r * w + c];
    if (lo[r * w + c] > down) down = lo[r * w + c];
  }
  *upper = up;
  *lower = down;
}

// Step 3: the mean clear difference from the background, divided by 5.
int32_t noiseFloor(const uint16_t* frame, const int16_t* background, int32_t pixels) {
  int32_t sum = 0;  // < 6400 × 2^17
  int32_t count = 0;
  for (int32_t i = 0; i < pixels; ++i) {
    const int32_t d = absDifference(frame, background, i);
    if (d > kNoiseFloorDelta) {
      sum += d;
      ++count;
    }
  }
  // Each counted difference is above 80, so a non-zero floor is at least 81 / 5 = 16; a mean of
  // 300 gives 60.
  return count == 0 ? 0 : (sum / count) / kNoiseFloorDivisor;
}

}  // namespace

void stretchToU8(const uint16_t* frame, const int16_t* background, const uint16_t* src, uint8_t* dst,
                 int32_t h, int32_t w, bool whiteOnSaturation, uint16_t* envelope) {
  const int32_t pixels = h * w;
  uint16_t* hi = envelope;
  uint16_t* lo = envelope + pixels;
  crossExtremes(src, hi, lo, h, w);
  const int32_t floor = noiseFloor(frame, background, pixels);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t i = y * w + x;
      uint16_t upper = 0;
      uint16_t lower = 0;
      diagonalEnvelope(hi, lo, y, x, h, w, &upper, &lower);
      // With lower 200 and upper 1000, a sample of 400 gives 200 × 255 / 800 = 63 and ends as 192.
      int32_t s = upper == lower ? kWhite : ((int32_t{src[i]} - lower) * kWhite) / (int32_t{upper} - lower);
      if (absDifference(frame, background, i) < floor) s = 0;
      const bool saturated = whiteOnSaturation && frame[i] == kSaturatedSample;
      dst[i] = static_cast<uint8_t>(saturated || s < 0 ? kWhite : kWhite - minI(s, kWhite));
    }
  }
}
