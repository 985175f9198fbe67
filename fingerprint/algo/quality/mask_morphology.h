// Cross-shaped binary erosion and dilation of 8-bit masks (0 and 255) for
// the column profile measure. Windows span offsets −k/2 .. k/2 − 1 of the
// pixel (kh rows, kw columns; 10 × 10 in this library). src and dst are
// 8-bit AlgImage records of the same size and must differ. Allocate nothing.
#ifndef FINGERPRINT_ALGO_QUALITY_MASK_MORPHOLOGY_H_
#define FINGERPRINT_ALGO_QUALITY_MASK_MORPHOLOGY_H_

#include <cstdint>

#include "alg_image.h"

// dst(x, y) = 255 when src is set at (x, y) and over its row window and, for
// rows kh/2 .. height − kh/2 − 1, over its column window; else 0. Columns
// outside kw/2 .. width − kw/2 − 1 are 0; rows outside the column range keep
// the row-window result.
void erodeMask(const AlgImage* src, AlgImage* dst, int32_t kh, int32_t kw);

// Row pass: dst(x, y) = 255 for columns kw/2 .. width − kw/2 − 1 when src
// is set anywhere in the pixel's row window (or at the pixel). Column pass,
// in place on dst, columns left to right and rows kh/2 .. height − kh/2 − 1
// top to bottom: dst(x, y) = 255 when the column window of dst, as already
// updated, holds a set pixel. Because of the in-place pass, once a pixel of
// a column is set every later row of that column in the range is set too:
// the dilation smears downwards, a property the quality gates are tuned to.
void dilateMask(const AlgImage* src, AlgImage* dst, int32_t kh, int32_t kw);

#endif  // FINGERPRINT_ALGO_QUALITY_MASK_MORPHOLOGY_H_
