// Share of an 8-bit image's pixels that lie in strong-gradient (ridge) areas.
#ifndef FINGERPRINT_ALGO_QUALITY_FOREGROUND_SHARE_H_
#define FINGERPRINT_ALGO_QUALITY_FOREGROUND_SHARE_H_

#include <cstdint>

#include "alg_image.h"

// dst (16-bit) = src (8-bit) × 256, filled column by column. The width is
// taken as an 8-bit value (width & 255, up to 255) and serves as the row
// step of both images; rows and columns beyond it are not written.
void u8ToQ8ByColumn(const AlgImage* src, AlgImage* dst);

// Q16 share (0 .. 65536, truncating) of pixels whose smoothed gradient
// energy exceeds 30720: the image in Q8 is smoothed by smooth5Tap, back to
// 8 bits, its Sobel derivatives gx, gy give e = ((|gy| >> 1) + (|gx| >> 1))
// × 256 per pixel, and e is box-smoothed by tableSmooth. Writes *share and
// returns true; returns false with *share = 0 when working memory cannot be
// obtained (nothing is kept). image must be 8-bit and not empty.
bool foregroundShare(const AlgImage* image, int32_t* share);

#endif  // FINGERPRINT_ALGO_QUALITY_FOREGROUND_SHARE_H_
