// Keypoint descriptors: a 4 × 4 × 8 histogram of gradients around the
// keypoint, rotated to its angle and scaled to its sigma, reduced to 192 bits
// (127 Hadamard sign bits and 64 median bits).
//
// Histogram element index = row × 32 + column × 8 + orientation bin, rows
// along the keypoint's rotated v axis, columns along u. Descriptor words 0 to
// 3: bit b of word w is set when Hadamard projection 32w + b (1 .. 127) of
// the compressed histogram is positive (bit 0 of word 0 is always 0). Words
// 4 and 5: bit b of word 4 + w is set when odd element 2(32w + b) + 1 exceeds
// the median. Matching and stored templates depend on this layout.
//
// Gradients come from the signed 32-bit sharpened images of the pyramid and
// are cached per pixel in three images of the sharpened image's size (done
// flag u8, magnitude i32, angle i16 in Q12), shared with the orientation
// histogram.
#ifndef FINGERPRINT_ALGO_FEATURES_DESCRIPTOR_H_
#define FINGERPRINT_ALGO_FEATURES_DESCRIPTOR_H_

#include <cstdint>

#include "core/alg_image.h"
#include "features/ftr_record.h"

inline constexpr int32_t kDescriptorValues = 128;
inline constexpr int32_t kHadamardSide = 128;
// Largest gradient magnitude gradientAt reports.
inline constexpr int32_t kMaxGradientMagnitude = 262143;

// Gradient of the sharpened image at (x, y) (both neighbours must exist):
// central differences scaled to Q12 with saturation, atan2Q12 for the
// angle, the length >> 12 capped at 262143 for the magnitude. Writes both
// and returns the angle (Q12 radians).
int16_t gradientAt(const AlgImage* image, int32_t x, int32_t y, int32_t* magnitude, int16_t* angle);

// The gradient at (x, y) from the cache, computing and storing it on the
// first request.
void cachedGradient(const AlgImage* image, int32_t x, int32_t y, AlgImage* doneFlags,
                    AlgImage* angleCache, AlgImage* magnitudeCache, int32_t* magnitude, int16_t* angle);

// Builds point's descriptor from the sharpened image around the integer
// position (x, y), with sigma (Q16, octave pixels) and point->angle.
void describeKeypoints(FtrPoint* point, const AlgImage* image, int32_t x, int32_t y, int32_t sigma,
                       AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                       const int32_t* hadamard);

// Adds the window's weighted gradient samples to vector (128 values, not
// cleared here); angle in Q12. Gaussian weights (σ 2 cells) are cached per
// (|dx|, |dy|) for the call.
void computeDescriptor(const AlgImage* image, int32_t x, int32_t y, int32_t sigma, int32_t angle,
                       AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                       uint32_t vector[kDescriptorValues]);

// Adds sample weight m at cell position (u, v) (Q13 cells, offset so that
// cell c spans [c, c + 1)) and orientation (Q12 bins) to the two nearest
// cells in each direction inside the 4 × 4 grid and the two nearest bins.
void accumulateTrilinear(uint32_t vector[kDescriptorValues], int32_t u, int32_t v, int32_t orientation,
                         uint32_t m);

// isqrt64 of the (wrapping) 64-bit sum of squares of the 128 values.
uint32_t vectorNorm(const uint32_t vector[kDescriptorValues]);

// Clamps a copy of vector at 0.2 × its norm, takes each element's square
// root and writes all 24 descriptor bytes of point.
void binarizeDescriptor(FtrPoint* point, const int32_t* hadamard, const uint32_t vector[kDescriptorValues]);

// Clears the descriptor and sets words 0 to 3 from the Hadamard projections.
void hadamardBits(FtrPoint* point, const uint32_t vector[kDescriptorValues], const int32_t* hadamard);

// Sets words 4 and 5 from the odd elements against the median (sorted
// index 64). Expects the words cleared.
void medianBits(FtrPoint* point, const uint32_t vector[kDescriptorValues]);

// Fills the 128 × 128 Sylvester Hadamard matrix (row-major, ±1; 65536
// bytes provided by the caller).
void buildHadamard(int32_t* matrix);

#endif  // FINGERPRINT_ALGO_FEATURES_DESCRIPTOR_H_
