// Variation of the column mean profile inside an 8-bit image's textured
// area: large for vertical banding, small for an even print.
#ifndef FINGERPRINT_ALGO_QUALITY_COLUMN_PROFILE_H_
#define FINGERPRINT_ALGO_QUALITY_COLUMN_PROFILE_H_

#include <cstdint>

#include "alg_image.h"

// The mask of texture samples (41 .. 209) on a canvas with an 11-pixel zero
// border is dilated once and eroded twice (mask_morphology.h, 10 × 10) and
// cut back to width × height; col[x] = Σ over rows of (mask ? pixel : mean)
// / height, mean = Σ texture samples / (count + 1); between the first and
// last column whose mask bytes do not sum to 0 modulo 256, T = Σ |col[i + 1]
// − col[i]| up to the pair (xLast − 2, xLast − 1) and the result is
// T × width / (xLast − xFirst + 1), all truncating; 0 when xFirst ≥ xLast − 1.
// image is 8-bit, rows width bytes apart. Writes *variation and returns
// true; returns false with *variation = 0 when the three canvases cannot be
// obtained (nothing kept).
bool columnProfileVariation(const AlgImage* image, int32_t width, int32_t height, int32_t* variation);

#endif  // FINGERPRINT_ALGO_QUALITY_COLUMN_PROFILE_H_
