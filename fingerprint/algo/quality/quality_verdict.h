// GainQua's verdict on a capture's valid area and quality: a too small area
// is reported before a too low quality.
#ifndef FINGERPRINT_ALGO_QUALITY_QUALITY_VERDICT_H_
#define FINGERPRINT_ALGO_QUALITY_QUALITY_VERDICT_H_

#include <cstdint>

#include "alg_api.h"

inline constexpr int32_t kMaxLowCoverArea = 20;   // an area up to this is too small
inline constexpr int32_t kMaxLowQuality = 15;     // a quality up to this is too low

constexpr int32_t qualityVerdict(int32_t quality, int32_t validArea) {
  if (validArea <= kMaxLowCoverArea) return ALG_LOW_COVER;
  if (quality <= kMaxLowQuality) return ALG_LOW_QUALITY;
  return ALG_OK;
}

#endif  // FINGERPRINT_ALGO_QUALITY_QUALITY_VERDICT_H_
