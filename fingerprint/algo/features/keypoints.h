// Keypoint detection: extrema of the difference between neighbouring
// pyramid levels, refined to sub-pixel position and scale, filtered for
// contrast and edge response, oriented by gradient histograms, described,
// and capped at the 180 most blob-like.
//
// D_s = level s + 1 − level s (Q8 grey, signed 32-bit), searched at scales
// s = 1, 2, 3 of each octave. Derivatives are 4 × the central differences.
// Sub-pixel offsets and refined positions are Q12; keypoint positions Q8
// pixels of the input image, angles Q12 radians, sigma Q16 octave pixels.
// Detection order (octave, s, y, x, orientation bin) is the tie-break of
// the final selection.
#ifndef FINGERPRINT_ALGO_FEATURES_KEYPOINTS_H_
#define FINGERPRINT_ALGO_FEATURES_KEYPOINTS_H_

#include <cstdint>

#include "core/alg_image.h"
#include "core/fixed_point.h"
#include "features/ftr_record.h"
#include "features/pyramid.h"

inline constexpr int32_t kMaxCandidates = 300;
inline constexpr int32_t kOrientationBins = 36;
// |D| at an extremum must exceed this (Q8, about 1.28 grey levels).
inline constexpr int32_t kExtremumThreshold = 328;

// Hessian entries in the order computed.
enum HessianEntry { kHxx, kHyy, kHss, kHxy, kHys, kHxs, kHessianEntries };

// Finds up to 180 keypoints of the 8-bit image (FtrPoint positions, angles
// and descriptors; flags are left to the caller) and writes their number to
// *count. level has no effect. Returns false, with *count 0, when memory
// for the pyramid or the candidate arrays is exhausted; temporaries are
// released either way.
bool extractKeypoints(const AlgImage* image, FtrPoint* points, int32_t* count, int32_t level);

// Detects the candidates of one octave (1 .. 4) from its levels, appending
// to candidates and pairs (edge response, candidate index) and advancing
// *count, at most to 300. Returns false when its working memory is
// exhausted (candidates found so far are kept).
bool detectOctave(FtrPoint* candidates, pair* pairs, AlgImage* const levels[kPyramidLevels],
                  AlgImage* const sharpened[kPyramidLevels], int32_t* count, int32_t octave);

// Keeps at most 180 candidates: all of them in order when there are 180 or
// fewer (copied whole); otherwise pairs are sorted by edge response (ties by
// candidate index) and the first 180 candidates' position, angle and
// descriptor are copied, leaving points' flags as they were. Returns the
// number kept.
int32_t selectKeypoints(const FtrPoint* candidates, pair* pairs, int32_t count, FtrPoint* points);

// The orientation peaks of a smoothed histogram whose largest bin is peak:
// bins above both neighbours (strictly, so equal neighbouring maxima give
// none) and at least 0.8 × peak, refined by a parabola through the three
// bins. Writes their keypoint angles (Q12 radians, the negated gradient
// direction) in bin order and returns their number.
int32_t histogramPeaks(const uint32_t histogram[kOrientationBins], uint32_t peak,
                       int32_t angles[kOrientationBins]);

// 1 when D_s(x, y), truncated to 16 bits, exceeds threshold in magnitude
// and no neighbour in space or scale (26 values, 32-bit) lies beyond it;
// equal neighbours do not disqualify. Else 0.
int32_t isScaleExtremum(AlgImage* const levels[kPyramidLevels], int32_t x, int32_t y, int32_t s,
                        int32_t threshold);

// Gradient (x, y, s), Hessian (HessianEntry order) and centre = 2·D of D_s
// at (x, y), each stored as 16 bits. Returns 0 when a gradient component or
// a diagonal entry reaches 32768 in magnitude or a mixed entry 8192, else 1.
int32_t scaleSpaceDerivatives(AlgImage* const levels[kPyramidLevels], int32_t x, int32_t y, int32_t s,
                              int16_t hessian[kHessianEntries], int16_t gradient[3], int16_t* centre);

// Solves hessian × offset = −gradient by cofactors; offset in Q12
// (268435455 for a component too far to represent, all 0 for a singular
// matrix). Returns 1.
int32_t solveSubpixelOffset(const int16_t hessian[kHessianEntries], const int16_t gradient[3],
                            int32_t offset[3]);

// Refines the extremum at (*x, *y, *s) in up to five steps and tests its
// contrast and edge response. On acceptance returns 1 with point->x and
// point->y (Q8 input pixels), *edge ((tr² << 10) / det), *sigma and the
// refined integer *x, *y, *s written; else 0.
int32_t localizeKeypoint(AlgImage* const levels[kPyramidLevels], FtrPoint* point, int32_t* edge,
                         int32_t* sigma, int32_t* x, int32_t* y, int32_t* s, int32_t octave);

// Fills histogram (36 bins, circularly smoothed) with the Gaussian-weighted
// gradient directions around (x, y) of the sharpened image and returns its
// largest bin. Bins run opposite to the gradient angle.
uint32_t orientationHistogram(const AlgImage* image, int32_t x, int32_t y, int32_t sigma,
                              AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                              uint32_t histogram[kOrientationBins]);

#endif  // FINGERPRINT_ALGO_FEATURES_KEYPOINTS_H_
