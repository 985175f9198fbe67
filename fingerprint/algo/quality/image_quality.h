// The quality score (0 .. 100) of an 8-bit capture: a product of the
// strong-gradient share plus texture balance, texture energy, orientation
// coherence (twice), a spectral factor and, when the spectrum shows strong
// axis energy, a profile-evenness factor. All values Q16 unless stated.
#ifndef FINGERPRINT_ALGO_QUALITY_IMAGE_QUALITY_H_
#define FINGERPRINT_ALGO_QUALITY_IMAGE_QUALITY_H_

#include <cstdint>

#include "alg_image.h"

// axisSum above this makes the score look at the column and row profiles.
inline constexpr uint32_t kProfileAxisSum = 16100;

// The measures the score combines.
struct QualityMeasures {
  int32_t share;             // foregroundShare, Q16
  int32_t coherence;         // orientationCoherence, Q16
  int32_t energy[3];         // glcmFeatures energy of directions 0, 1, 3
  int32_t balance[3];        // glcmFeatures balance of directions 0, 1, 3, each from 0
  uint32_t ringSum;          // spectrum128
  uint32_t axisSum;          // spectrum128
  int32_t profileVariation;  // column plus row profile variation; read only above kProfileAxisSum
};

// F1: 65536 up to 19999, ((30000 − ringSum) × 65536) / 10000 up to 30000,
// then 0.
int32_t spectralFactor(uint32_t ringSum);

// F2: 65536 when axisSum ≤ 16100, else ((10200 − min(V, 10200)) × 65536)
// / 10200.
int32_t profileFactor(uint32_t axisSum, int32_t variation);

// The score: B = the largest balance when all three are positive, the
// smallest when all are negative, else their truncated mean; S = B + share,
// clamped to 65536, and 0 when negative; E = isqrt32(mean energy);
// q = S·E >> 16, then c·q, c·q, F1·q, F2·q, each a wrapping signed 32-bit
// product shifted right by 16 (floor); 100 when q > 140, else 100·q / 140.
int32_t qualityFromMeasures(const QualityMeasures& m);

// Writes the score to *quality and the foreground share in percent
// ((100 × share) >> 16) to *share. image must be 8-bit (element size 1),
// at least 2 × 2 and at most 255 pixels wide: any other element size
// writes nothing and returns true. Returns false with both outputs 0 when
// working memory cannot be obtained (nothing kept).
bool computeQuality(const AlgImage* image, int32_t* quality, int32_t* share);

#endif  // FINGERPRINT_ALGO_QUALITY_IMAGE_QUALITY_H_
