// The 64 × 64 view of a frame that the finger-detection measures work on.
#ifndef FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_
#define FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_

#include <cstdint>

inline constexpr int32_t kResampledSide = 64;
inline constexpr int32_t kResampledPixels = kResampledSide * kResampledSide;

// dst (64 × 64 bytes) from src (h × w bytes, h and w 1 to 80): src × 256 is
// smoothed by smooth5Tap (quality/mirror_smoothing.h), narrowed by >> 8 and
// sampled at the nearest source pixel: dst[r][c] = narrowed[(r × h) >> 6]
// [(c × w) >> 6]. Working memory (a 16-bit copy here, the padded planes in
// the smoothing) comes from the hooks and is released before returning.
// Returns false, dst untouched, when it cannot be obtained.
bool resample64(const uint8_t* src, uint8_t* dst, int32_t h, int32_t w);

#endif  // FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_
