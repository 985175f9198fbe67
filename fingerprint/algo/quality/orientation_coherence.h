// How clearly the local gradient orientation of an 8-bit image is defined:
// per block of a 4 × 4 grid, the share of a 9-bin orientation histogram's
// energy held by its three strongest bins, averaged over the blocks.
#ifndef FINGERPRINT_ALGO_QUALITY_ORIENTATION_COHERENCE_H_
#define FINGERPRINT_ALGO_QUALITY_ORIENTATION_COHERENCE_H_

#include <cstdint>

#include "alg_image.h"

inline constexpr int32_t kOrientationBins = 9;

// Fills histogram (9 × 1, signed 32-bit) from the block of rows y0 ..
// y0 + rows − 1 and columns x0 .. x0 + columns − 1 of angles (Q12 radians,
// 0 .. 25735) and magnitudes (both signed 32-bit, one row step): bin b sums
// the magnitudes whose angle lies in [b·25736 / 9, (b + 1)·25736 / 9], both
// ends inclusive, so a boundary angle counts in two bins. Then, with
// n = isqrt32(Σ bin²) of the unsigned, wrapping sum, every bin becomes
// (bin × 65536) / (n + 1): Q16 of unit length, the product wrapping in
// 32 bits (computed unsigned, so the wrap is defined), the division
// truncating. Allocates nothing.
void orientationEnergy(AlgImage* histogram, const AlgImage* angles, const AlgImage* magnitudes, int32_t y0,
                       int32_t x0, int32_t rows, int32_t columns);

// The gradient stage of the coherence, on the already smoothed 8-bit image
// s: gx = s(x + 1, y) − s(x − 1, y), gy = s(x, y − 1) − s(x, y + 1) (up is
// positive), one-sided on the border, unscaled (atan2Q12 then works on
// small values, with its precision); magnitudes (signed 32-bit) =
// isqrt32(gx² + gy²) & 255, so a root of 256 or more wraps; angles (signed
// 32-bit) = atan2Q12 moved into 0 .. 25735. All three images share one
// size, at least 2 × 2. Allocates nothing.
void coherenceGradients(const AlgImage* smoothed, AlgImage* angles, AlgImage* magnitudes);

// Coherence in Q16 (0 to about 65536) of image (8-bit): the image is
// smoothed (Q8, kernel 7 of smooth_image.h, back to 8 bits); the central
// differences gx (rightward) and gy (upward), one-sided on the border and
// unscaled, give magnitude = isqrt32(gx² + gy²) & 255 (a root of 256 or
// more wraps) and angle = atan2Q12 moved into 0 .. 25735; for each of the
// 16 blocks of (width / 4) × (height / 4) pixels the three largest
// normalised bins h add (h² >> 16) each; the result is the sum >> 4, low
// 32 bits. Writes *coherence and returns true; returns false with
// *coherence = 0 when working memory cannot be obtained (nothing kept).
bool orientationCoherence(const AlgImage* image, int32_t* coherence);

#endif  // FINGERPRINT_ALGO_QUALITY_ORIENTATION_COHERENCE_H_
