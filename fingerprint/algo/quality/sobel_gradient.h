// 3 × 3 Sobel derivative of an 8-bit image.
#ifndef FINGERPRINT_ALGO_QUALITY_SOBEL_GRADIENT_H_
#define FINGERPRINT_ALGO_QUALITY_SOBEL_GRADIENT_H_

#include <cstdint>

#include "alg_image.h"

inline constexpr int32_t kGradientAlongX = 0;
inline constexpr int32_t kGradientAlongY = 1;

// Writes the derivative of image (8-bit) into out (signed 32-bit, same
// size). Along x: d(x, y) = p(x + 1, y) − p(x − 1, y) for columns 1 to
// width − 2 and 0 in the first and last column; out = d(x, y − 1) +
// 2·d(x, y) + d(x, y + 1) inside, 2·(d(x, 0) + d(x, 1)) in row 0 and
// 2·(d(x, h − 1) + d(x, h − 2)) in the last row. Along y the same with rows
// and columns exchanged. Values lie within ±1020. Any other direction
// leaves out unwritten; allocates nothing.
void gradientXY(const AlgImage* image, AlgImage* out, int32_t direction);

#endif  // FINGERPRINT_ALGO_QUALITY_SOBEL_GRADIENT_H_
