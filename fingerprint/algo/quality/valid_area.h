// Share of a capture that the finger validly covers, from the frame's
// difference map (|background − frame| >> 4 per pixel).
#ifndef FINGERPRINT_ALGO_QUALITY_VALID_AREA_H_
#define FINGERPRINT_ALGO_QUALITY_VALID_AREA_H_

#include <cstdint>

#include "alg_image.h"

// Percentage (0 .. 100, truncating) of pixels whose 15 × 15 box-smoothed
// value (tableSmooth) is at most 100, after every pixel below a third of the
// mean significant difference (mean of the values above 10, truncating) has
// been pushed to 255. A map without significant differences has threshold
// 0, keeps its values and so counts as 100 % valid. diffMap must be 8-bit
// (element size 1; any other size writes nothing and returns true). Writes
// *area and returns true; returns false with *area = 0 when working memory
// cannot be obtained (nothing kept). An empty map gives 0.
bool computeValidArea(const AlgImage* diffMap, int32_t* area);

#endif  // FINGERPRINT_ALGO_QUALITY_VALID_AREA_H_
