// The banding test that decides whether a frame's enhanced image is replaced
// by its row-normalised candidate.
//
// Both images are 8-bit. The textured area of an image is where its samples
// lie in 41 .. 209 (neither near white nor near black), closed into a solid
// region: the texture samples are set to 255 on a zero canvas with an
// 11-pixel border, dilated once and eroded twice with a 10 × 10 square
// (square_morphology.h). Banding is the mean jump between neighbouring
// column means inside that area; agreement is the normalised correlation of
// the two images inside it.
//
// Working memory comes from the memory hooks and is released before each
// function returns.
#ifndef FINGERPRINT_ALGO_FOURIER_ENHANCED_REFRESH_H_
#define FINGERPRINT_ALGO_FOURIER_ENHANCED_REFRESH_H_

#include <cstdint>

// Samples in kTextureLow .. kTextureHigh are texture.
inline constexpr int32_t kTextureLow = 41;
inline constexpr int32_t kTextureHigh = 209;
// Stand-in for samples outside the textured area in the correlation.
inline constexpr uint8_t kMaskedGrey = 122;

// Banding along the columns of the w × h image, ≥ 0, in grey levels × w per
// column pair (Q8 column means, scaled back by >> 8). Samples outside the
// textured area count as fill = Σ texture / (count + 1). The columns from
// the first masked one (left) to the last one (last) are measured: the sum
// |colMean[c + 1] − colMean[c]| over c = left .. last − 2, times w, divided
// by last − left + 1, so the last column enters the divisor but no
// difference. 0 without texture, when the masked columns span fewer than
// three, and when memory runs out.
int32_t stripeMeasure(const uint8_t* image, int32_t w, int32_t h);

// Q8 normalised cross-correlation of a and b inside the textured area of a
// (both set to 122 outside it): 256 for images equal up to offset and gain
// there. 0 when memory runs out.
int32_t maskedCorrelation(const uint8_t* a, const uint8_t* b, int32_t w, int32_t h);

// Q8 normalised cross-correlation of two w × h images: Sxy × 256 /
// isqrt64(Sxx × Syy), the deviations taken from the integer parts of the
// means, sums and the division signed 64-bit (truncating); 0 when either
// image is constant. Sxx × Syy keeps its low 64 bits, which holds it for
// images up to about 2^16 samples.
void normCrossCorr(const uint8_t* x, const uint8_t* y, int32_t* out, int32_t w, int32_t h);

// The rule of the refresh, T = changeThreshold, s1 and s2 the banding of
// the enhanced and the candidate image, c their masked correlation: never
// when s1 < T; otherwise
//   s1 < 2000:         s2 < (T × 205) >> 8 and c ≤ 249;
//   2000 ≤ s1 < 4000:  s2 < (T × 205 + (T × (s1 − 2000) × 179) / 2000) >> 8
//                      (the limit grows from 205/256 T to 384/256 T);
//   s1 ≥ 4000:         always.
// The limits are computed in 64 bits (truncating division, floor shift).
bool refreshReplaces(int32_t s1, int32_t s2, int32_t c, int32_t changeThreshold);

// The refresh of one 80 × 80 frame: both images are transposed, so the
// column measures see the frame's rows, and refreshReplaces decides (s2 and
// c are measured only when s1 ≥ T). Replacing copies the 6400 bytes of
// candidate into enhanced and sets *changed to 2; otherwise neither is
// touched. Returns true when the decision was made; false, with enhanced
// and *changed untouched, when working memory runs out.
bool refreshEnhanced(uint8_t* enhanced, const uint8_t* candidate, int32_t changeThreshold,
                     int32_t* changed);

#endif  // FINGERPRINT_ALGO_FOURIER_ENHANCED_REFRESH_H_
