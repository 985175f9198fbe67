// A deterministic 80 × 80 capture built with integer arithmetic only, so it
// is the same on every platform: dark rings of a 9-pixel period around an
// off-centre point, bright gaps, and seeded pixel noise.
#ifndef FINGERPRINT_ALGO_TESTING_SYNTHETIC_CAPTURE_H_
#define FINGERPRINT_ALGO_TESTING_SYNTHETIC_CAPTURE_H_

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> syntheticCapture(uint32_t seed, int32_t width = 80, int32_t height = 80,
                                             int32_t centreX = 31, int32_t centreY = 47) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Radius in 1/16 pixel by integer square root.
      const int64_t r2 = 256 * (int64_t{x - centreX} * (x - centreX) + int64_t{y - centreY} * (y - centreY));
      int64_t r = 0;
      while ((r + 1) * (r + 1) <= r2) ++r;
      const int64_t period = 9 * 16;
      const int64_t phase = r % period;
      const int64_t distance = phase < period / 2 ? phase : period - phase;  // 0 .. 72
      state = state * 1103515245u + 12345u;
      const int32_t noise = static_cast<int32_t>((state >> 16) % 17) - 8;
      const int32_t value = 40 + static_cast<int32_t>(distance * 200 / 72) + noise;
      pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
  }
  return pixels;
}

#endif  // FINGERPRINT_ALGO_TESTING_SYNTHETIC_CAPTURE_H_
