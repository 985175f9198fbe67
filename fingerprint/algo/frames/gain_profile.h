// Separable gain profile of a frame against its background: how strongly
// each row and each column responds relative to the frame's mean response,
// smoothed along the lines and multiplied out to a per-pixel Q13 gain. It
// captures the broad row and column shading of the sensor (and of a finger
// pressed unevenly) so that the per-pixel model only learns what is left.
#ifndef FINGERPRINT_ALGO_FRAMES_GAIN_PROFILE_H_
#define FINGERPRINT_ALGO_FRAMES_GAIN_PROFILE_H_

#include <cstdint>

// Half-width of the box that smooths the row and column gains (9 taps, the
// line index clamped to 0 .. 79 so the end lines repeat).
inline constexpr int32_t kProfileSmoothRadius = 4;

// out[y][x] = Q13 gain of row y times Q13 gain of column x, for an 80 × 80
// frame (unsigned samples) and background (signed), rows of 80.
//   rowSum[r] = Σx (frame − background), exact in 32 bits (|Σ| < 2^23, the
//   sum over all rows < 2^30); meanRow = (Σ rowSum + 40) / 80 truncating;
//   rowGain[r] = (rowSum[r] × 8192 + (meanRow >> 1)) / meanRow (floor shift,
//   truncating division), or rowSum[r] × 8192 when meanRow is 0;
//   smoothRow[r] = (Σ of the 9 clamped neighbours + 4) / 9, truncating.
// Columns the same. The line gains and their smoothing are kept in 64 bits:
// a near-zero mean makes rowSum × 8192 / meanRow leave 32 bits. The product
// smoothRow × smoothCol + 4096 wraps modulo 2^32 (low 32 bits of each factor),
// is shifted right logically by 13 and stored as its low 16 bits (Q13).
void gainProfile(const uint16_t* frame, int16_t* out, const int16_t* background);

#endif  // FINGERPRINT_ALGO_FRAMES_GAIN_PROFILE_H_
