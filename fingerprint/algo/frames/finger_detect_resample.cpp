/*
 * Smooths a 16-bit copy of a byte image and picks 64 × 64 samples from it.
 */
#include "frames/finger_detect_resample.h"

#include "core/alg_memory.h"
#include "quality/mirror_smoothing.h"

bool resample64(const uint8_t* src, uint8_t* dst, int32_t h, int32_t w) {
  auto* wide = static_cast<uint16_t*>(alg_malloc(static_cast<size_t>(h * w) * sizeof(uint16_t)));
  if (wide == nullptr) return false;
  for (int32_t i = 0; i < h * w; ++i) wide[i] = static_cast<uint16_t>(src[i] << 8);
  const bool smoothed = smooth5Tap(wide, h, w);
  if (smoothed) {
    // With h = 80, r = 63 reads row 5040 >> 6 = 78, so the index stays inside the source.
    for (int32_t r = 0; r < kResampledSide; ++r)
      for (int32_t c = 0; c < kResampledSide; ++c)
        dst[r * kResampledSide + c] = static_cast<uint8_t>(wide[((r * h) >> 6) * w + ((c * w) >> 6)] >> 8);
  }
  alg_free(wide);
  return smoothed;
}
