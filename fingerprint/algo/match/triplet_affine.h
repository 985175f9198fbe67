// Affine transform between two views from a short list of matched keypoints.
//
// Every triplet of pairs (i < j < k, in that order) defines a candidate
// through solveAffine3; the candidate that explains the most pairs within
// 2.5 pixels wins, ties going to the smaller mean squared residual and then to
// the earlier triplet. Only plausible transforms (isTransformPlausible) are
// taken.
//
// Points are Q8 pixel positions, angles Q12 radians. The transform written is
// a 3 × 3 transform image: rows (a, b, c), (d, e, f), (0, 0, 1) with a, b, d, e
// in Q8 and c, f in Q8 position units; a point maps to
// X = ((a·x + b·y) >> 8) + c, Y = ((d·x + e·y) >> 8) + f, exact in 64 bits.
//
// On return the transform holds the chosen candidate, or all zero with the
// last element 1 when none was chosen; inlierMask (at least n bytes, created
// zero-filled by the caller) holds 1 for each inlier pair of the chosen
// candidate and is untouched when none was chosen; *meanResidual holds the
// chosen candidate's mean squared residual in Q8 units squared, or 1,638,400.
// A scratch mask is allocated through the memory hooks; when that fails no
// candidate is chosen.
#ifndef FINGERPRINT_ALGO_MATCH_TRIPLET_AFFINE_H_
#define FINGERPRINT_ALGO_MATCH_TRIPLET_AFFINE_H_

#include <cstdint>

#include "core/alg_image.h"

// Mean residual reported when no candidate was chosen.
inline constexpr int32_t kNoCandidateResidual = 1638400;

// Enrolment variant: src are the new sample's points, dst the existing
// view's; any plausible candidate with one inlier or more may win.
void estimateAffineReg(const int32_t src[][2], const int32_t dst[][2], int32_t n,
                       AlgImage* transform, AlgImage* inlierMask, int32_t* meanResidual);

// Recognition variant: src are the probe's points and srcAngle their angles,
// dst and dstAngle the view's. A triplet goes on only when its three keypoint
// rotations agree within 0.5 radian, a candidate only when it is close to a
// rotation with uniform scale, and it needs at least 5 inliers.
void estimateAffineRec(const int32_t src[][2], const int32_t dst[][2], const int32_t dstAngle[],
                       const int32_t srcAngle[], int32_t n, AlgImage* transform,
                       AlgImage* inlierMask, int32_t* meanResidual);

#endif  // FINGERPRINT_ALGO_MATCH_TRIPLET_AFFINE_H_
