#include "frames/finger_detect_resample.h"

#include "alg_memory.h"
#include "preprocess_state.h"

namespace {

constexpr int32_t kTaps = 5;
constexpr int32_t kPad = 2;
constexpr uint32_t kFiveTapKernel[kTaps] = {16, 64, 96, 64, 16};  // sum 256
constexpr int32_t kMaxPaddedSide = kFrameWidth + 2 * kPad;

// Mirror index without repeating the edge sample, for |overhang| ≤ 2.
int32_t mirror(int32_t p, int32_t len) {
  if (p < 0) return -p;
  if (p >= len) return 2 * (len - 1) - p;
  return p;
}

// In-place 5-tap smoothing of an h × w image of samples at most 65280: a
// horizontal pass over the padded rows, then a vertical pass. Every sum is
// at most 256 × 65280 < 2^24 and every pass result at most 65280, so 32-bit
// sums and 16-bit intermediates are exact. padded holds (h + 4) × (w + 4)
// samples, rows (h + 4) × w.
void smoothFiveTap(uint16_t* data, int32_t h, int32_t w, uint16_t* padded, uint16_t* rows) {
  const int32_t pw = w + 2 * kPad;
  const int32_t ph = h + 2 * kPad;
  for (int32_t y = 0; y < ph; ++y) {
    const int32_t sy = mirror(y - kPad, h);
    for (int32_t x = 0; x < pw; ++x) padded[y * pw + x] = data[sy * w + mirror(x - kPad, w)];
  }
  for (int32_t y = 0; y < ph; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (int32_t k = 0; k < kTaps; ++k) sum += kFiveTapKernel[k] * padded[y * pw + x + k];
      rows[y * w + x] = static_cast<uint16_t>(sum >> 8);
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (int32_t k = 0; k < kTaps; ++k) sum += kFiveTapKernel[k] * rows[(y + k) * w + x];
      data[y * w + x] = static_cast<uint16_t>(sum >> 8);
    }
  }
}

}  // namespace

bool resample64(const uint8_t* src, uint8_t* dst, int32_t h, int32_t w) {
  constexpr int32_t kWideSamples = kFramePixels + kMaxPaddedSide * kMaxPaddedSide + kMaxPaddedSide * kFrameWidth;
  auto* wide = static_cast<uint16_t*>(alg_malloc(kWideSamples * sizeof(uint16_t)));
  if (wide == nullptr) return false;
  uint16_t* padded = wide + kFramePixels;
  uint16_t* rows = padded + kMaxPaddedSide * kMaxPaddedSide;
  for (int32_t i = 0; i < h * w; ++i) wide[i] = static_cast<uint16_t>(src[i] << 8);
  smoothFiveTap(wide, h, w, padded, rows);
  for (int32_t r = 0; r < kResampledSide; ++r)
    for (int32_t c = 0; c < kResampledSide; ++c)
      dst[r * kResampledSide + c] = static_cast<uint8_t>(wide[((r * h) >> 6) * w + ((c * w) >> 6)] >> 8);
  alg_free(wide);
  return true;
}
