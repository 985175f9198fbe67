// The 64 × 64 view of a frame that the finger-detection measures work on.
#ifndef FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_
#define FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_

#include <cstdint>

inline constexpr int32_t kResampledSide = 64;
inline constexpr int32_t kResampledPixels = kResampledSide * kResampledSide;

// dst (64 × 64 bytes) from src (h × w bytes, h and w 3 to 80): src × 256 is
// smoothed with the 5-tap kernel 16, 64, 96, 64, 16 along rows and then
// columns (borders mirrored without repeating the edge sample: index −1 is
// 1, −2 is 2, w is w − 2; each pass (Σ k × p) >> 8, exact in 32 bits as the
// samples are at most 65280), narrowed by >> 8, and sampled at the nearest
// source pixel: dst[r][c] = narrowed[(r × h) >> 6][(c × w) >> 6].
// Working memory (about 40 KB) comes from the hooks and is released before
// returning. Returns false, dst untouched, when it cannot be obtained.
bool resample64(const uint8_t* src, uint8_t* dst, int32_t h, int32_t w);

#endif  // FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_RESAMPLE_H_
