// Grey-level co-occurrence texture measures of an 8-bit image.
//
// The matrix G counts, over 8 grey levels (pixel >> 5), the level pairs of
// pixels 3 apart in one direction, in both orders (symmetric). From it come
// a texture energy (Σ G² without the dominant diagonal peaks, >> 8) and a
// bright/dark balance in Q16 that the caller accumulates over directions.
#ifndef FINGERPRINT_ALGO_QUALITY_GLCM_FEATURES_H_
#define FINGERPRINT_ALGO_QUALITY_GLCM_FEATURES_H_

#include <cstdint>

#include "alg_image.h"

inline constexpr int32_t kGlcmHorizontal = 0;
inline constexpr int32_t kGlcmVertical = 1;
inline constexpr int32_t kGlcmAntiDiagonal = 2;  // (x − 3, y + 3)
inline constexpr int32_t kGlcmDiagonal = 3;      // (x + 3, y + 3)

// Writes *energy and adds to or subtracts from *balance (Q16; the caller
// initialises it) for the pairs of direction 0 to 3. With total = Σ G,
// g0 = G[0][0], g7 = G[7][7] and max1 ≥ max2 the two largest diagonal
// counts: balance += (g7 − g0)·65536 / total when g7 > g0 and 30·g7 > total;
// then the first matching peak removal: max1 = g7 > 2·g0 drops g7² from the
// energy; max1 = g0 > 2·g7 drops g0² (not below 0) and subtracts
// g0·65536 / total; both g0 and g7 below 2/3 of max1 drop max1² + max2²
// and subtract (max1 + max2)·65536 / total. Divisions truncate (64-bit).
// Returns false, writing nothing, when the working image cannot be
// obtained; image must be 8-bit.
bool glcmFeatures(const AlgImage* image, int32_t direction, int32_t* energy, int32_t* balance);

#endif  // FINGERPRINT_ALGO_QUALITY_GLCM_FEATURES_H_
