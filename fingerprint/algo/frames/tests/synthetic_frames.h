// Integer-built raw frames for the preprocessing tests that need no
// simulated sensor: a background with a fixed pattern and a finger that
// lowers it along stripes (ridges).
#ifndef FINGERPRINT_ALGO_FRAMES_TESTS_SYNTHETIC_FRAMES_H_
#define FINGERPRINT_ALGO_FRAMES_TESTS_SYNTHETIC_FRAMES_H_

#include <cstdint>
#include <vector>

#include "preprocess_state.h"

namespace synthetic_frames {

// Background near 1900 with a row, column and pixel pattern.
inline std::vector<uint16_t> background() {
  std::vector<uint16_t> f(kFramePixels);
  for (int32_t y = 0; y < kFrameHeight; ++y)
    for (int32_t x = 0; x < kFrameWidth; ++x)
      f[y * kFrameWidth + x] = static_cast<uint16_t>(1900 + (y % 7) * 3 - (x % 5) * 4 + ((x * 31 + y * 17) % 11));
  return f;
}

// The background lowered by depth, and by a further stripeDepth on ridges
// of period 8 running diagonally; seed shifts the stripes.
inline std::vector<uint16_t> finger(int32_t depth, int32_t stripeDepth, int32_t seed) {
  std::vector<uint16_t> f = background();
  for (int32_t y = 0; y < kFrameHeight; ++y)
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      const int32_t phase = (x + y + seed) % 8;
      const int32_t ridge = phase < 4 ? phase : 8 - phase;  // 0 .. 4
      f[y * kFrameWidth + x] = static_cast<uint16_t>(f[y * kFrameWidth + x] - depth - stripeDepth * ridge / 4);
    }
  return f;
}

}  // namespace synthetic_frames

#endif  // FINGERPRINT_ALGO_FRAMES_TESTS_SYNTHETIC_FRAMES_H_
