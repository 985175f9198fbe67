// The two in-place smoothing filters of the quality measures: a 5-tap
// binomial on 16-bit images and a 15 × 15 box on signed 32-bit images.
//
// Both pad the image by the filter radius on every side by mirroring
// without repeating the edge pixel (column −1 = column 1, column width =
// column width − 2, rows alike), run a horizontal pass over every padded
// row and then a vertical pass, in 64-bit values; each shift of a sum rounds
// toward zero. The padded copy and the horizontal result come from the
// memory hooks and are released before returning; when they cannot be
// obtained the function returns false and leaves data unchanged.
#ifndef FINGERPRINT_ALGO_QUALITY_MIRROR_SMOOTHING_H_
#define FINGERPRINT_ALGO_QUALITY_MIRROR_SMOOTHING_H_

#include <cstdint>

// Kernel 16, 64, 96, 64, 16 (sum 256): h = Σ k·p >> 8, out = Σ k·h >> 8,
// stored as 16 bits. Unsigned inputs never leave 16 bits.
bool smooth5Tap(uint16_t* data, int32_t height, int32_t width);

// 15 × 15 box: h = Σ 292·p >> 16 over 15 taps, v = Σ 292·h over 15 taps,
// out = 225·v >> 16, stored as 32 bits: about 1.005 times the 15 × 15 mean.
// Exact for |p| up to 2^31 / 4.4 (the 64-bit sums do not overflow).
bool tableSmooth(int32_t* data, int32_t height, int32_t width);

#endif  // FINGERPRINT_ALGO_QUALITY_MIRROR_SMOOTHING_H_
