/*
 * Searches all triplets of matched pairs for the affine transform that the most pairs agree with.
 * For each triplet the recognition variant first compares keypoint rotations, then the candidate
 * is solved, shape-tested, measured against all pairs and compared with the best so far. The
 * enrolment variant runs the same loop with a null angle pointer, which switches off both
 * recognition tests and lowers the inlier minimum. The caller's transform image doubles as working
 * space during the search, so the winner is kept apart and written back at the end.
 */
#include "match/triplet_affine.h"

#include <cstdlib>

#include "core/alg_memory.h"
#include "core/angle_wrap.h"

namespace {

// A pair is an inlier when its residual lies within 2.5 pixels on each axis
// and its squared length below (2.5 pixels)².
constexpr int64_t kMaxAxisResidual = 640;
// One less than 640², so the <= comparison means strictly below: a residual of (640, 0) passes the
// axis test but its square, 409600, is rejected.
constexpr int64_t kMaxSquaredResidual = 409599;

// At most three inliers can come from the triplet itself, so five means that at least two further
// pairs support the candidate.
constexpr int32_t kMinRecognitionInliers = 5;

// The three keypoint rotations of a triplet must lie within 0.5 radian of
// their mean.
constexpr int32_t kMaxTripletRotationSpread = 2048;

// Shape test: close to a rotation with uniform scale, and no coefficient
// beyond about 1.17.
constexpr int32_t kMaxRotationAsymmetry = 49;
constexpr int32_t kMaxLinearCoefficient = 299;

enum Coefficient : int32_t { kA = 0, kB = 1, kC = 2, kD = 3, kE = 4, kF = 5, kCoefficients = 6 };

struct TripletAngles {
  const int32_t* dst;
  const int32_t* src;
};

// Takes the rotation of each pair as view angle minus probe angle and compares it with the
// truncated mean of the three. Rotations 1000, 1500 and 3500 have mean 2000 and pass; 0, 0 and
// 6000 have the same mean but fail, 6000 being 4000 away.
bool rotationsAgree(const TripletAngles& angles, const int32_t triplet[3]) {
  int32_t rotation[3];
  for (int32_t t = 0; t < 3; ++t) {
    rotation[t] = wrapAngleOnce(angles.dst[triplet[t]] - angles.src[triplet[t]]);
  }
  const int32_t mean = (rotation[0] + rotation[1] + rotation[2]) / 3;
  for (int32_t t = 0; t < 3; ++t) {
    if (std::abs(rotation[t] - mean) > kMaxTripletRotationSpread) return false;
  }
  return true;
}

// A rotation with uniform scale has a = e and b = −d, so a − e and b + d measure the departure
// from it. With a = 250, e = 240, b = 40, d = −60 they are 10 and −20, and the candidate passes.
// The offsets c and f are not restricted.
bool nearRotation(const int32_t c[kCoefficients]) {
  return std::abs(c[kA] - c[kE]) <= kMaxRotationAsymmetry &&
         std::abs(c[kB] + c[kD]) <= kMaxRotationAsymmetry && std::abs(c[kA]) <= kMaxLinearCoefficient &&
         std::abs(c[kB]) <= kMaxLinearCoefficient && std::abs(c[kD]) <= kMaxLinearCoefficient &&
         std::abs(c[kE]) <= kMaxLinearCoefficient;
}

void writeTransform(AlgImage* transform, const int32_t c[kCoefficients]) {
  int32_t* t = static_cast<int32_t*>(transform->data);
  for (int32_t i = 0; i < kCoefficients; ++i) t[i] = c[i];
  t[6] = 0;
  t[7] = 0;
  t[8] = 1;
}

struct Residuals {
  int32_t inliers;
  int64_t sum;
};

Residuals measureInliers(const int32_t c[kCoefficients], const int32_t src[][2], const int32_t dst[][2],
                         int32_t n, uint8_t* mask) {
  Residuals r{0, 0};
  for (int32_t p = 0; p < n; ++p) {
    const int64_t x = src[p][0];
    const int64_t y = src[p][1];
    // The coordinates are 64-bit, which widens the products before they are added. The offset is
    // already in position units and so joins after the shift: a = 256, b = 0, c = 512 maps x =
    // 1000 to 1512.
    const int64_t dx = ((c[kA] * x + c[kB] * y) >> 8) + c[kC] - dst[p][0];
    const int64_t dy = ((c[kD] * x + c[kE] * y) >> 8) + c[kF] - dst[p][1];
    // The axis limits are tested before the squares, so the products are formed only from values
    // within ±640 and cannot overflow.
    const bool inlier = dx >= -kMaxAxisResidual && dx <= kMaxAxisResidual &&
                        dy >= -kMaxAxisResidual && dy <= kMaxAxisResidual &&
                        dx * dx + dy * dy <= kMaxSquaredResidual;
    mask[p] = inlier ? 1 : 0;
    if (inlier) {
      ++r.inliers;
      r.sum += dx * dx + dy * dy;
    }
  }
  return r;
}

void solveTriplet(const int32_t src[][2], const int32_t dst[][2], const int32_t triplet[3],
                  int32_t c[kCoefficients]) {
  int32_t s[3][2];
  int32_t d[3][2];
  for (int32_t t = 0; t < 3; ++t) {
    s[t][0] = src[triplet[t]][0];
    s[t][1] = src[triplet[t]][1];
    d[t][0] = dst[triplet[t]][0];
    d[t][1] = dst[triplet[t]][1];
  }
  solveAffine3(c, s, d);
}

// angles is null for the enrolment variant.
void estimateAffine(const int32_t src[][2], const int32_t dst[][2], const TripletAngles* angles,
                    int32_t n, AlgImage* transform, AlgImage* inlierMask, int32_t* meanResidual) {
  int32_t best[kCoefficients] = {0, 0, 0, 0, 0, 0};
  int32_t bestInliers = 0;
  int32_t bestResidual = kNoCandidateResidual;
  // With fewer than three pairs nothing is allocated, and the null pointer skips the search just
  // as a failed allocation does.
  uint8_t* scratch = n >= 3 ? static_cast<uint8_t*>(alg_malloc(static_cast<uint32_t>(n))) : nullptr;
  auto* mask = static_cast<uint8_t*>(inlierMask->data);

  // The minimum of 1 also keeps the division by r.inliers below from dividing by zero.
  const int32_t minInliers = angles != nullptr ? kMinRecognitionInliers : 1;
  for (int32_t i = 0; scratch != nullptr && i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) {
      for (int32_t k = j + 1; k < n; ++k) {
        const int32_t triplet[3] = {i, j, k};
        if (angles != nullptr && !rotationsAgree(*angles, triplet)) continue;
        int32_t c[kCoefficients];
        solveTriplet(src, dst, triplet, c);
        if (angles != nullptr && !nearRotation(c)) continue;
        const Residuals r = measureInliers(c, src, dst, n, scratch);
        if (r.inliers < minInliers) continue;
        // isTransformPlausible reads the candidate from the image, so it is written there before
        // it is known to win.
        writeTransform(transform, c);
        // Rounded to nearest: a sum of 10 over 4 inliers gives (10 + 2) / 4 = 3.
        const auto mean = static_cast<int32_t>((r.sum + r.inliers / 2) / r.inliers);
        // Both comparisons are strict, so a full tie leaves the earlier triplet in place. The
        // plausibility test runs only for a candidate that would take the lead.
        const bool better = r.inliers > bestInliers || (r.inliers == bestInliers && mean < bestResidual);
        if (!better || !isTransformPlausible(transform)) continue;
        bestInliers = r.inliers;
        bestResidual = mean;
        for (int32_t e = 0; e < kCoefficients; ++e) best[e] = c[e];
        // The scratch mask is overwritten by the next measured candidate, so the winner's mask is
        // copied out now.
        for (int32_t p = 0; p < n; ++p) mask[p] = scratch[p];
      }
    }
  }
  alg_free(scratch);
  // The image may still hold a later candidate that lost; this restores the winner, or the zero
  // coefficients when there is none.
  writeTransform(transform, best);
  *meanResidual = bestResidual;
}

}  // namespace

void estimateAffineReg(const int32_t src[][2], const int32_t dst[][2], int32_t n,
                       AlgImage* transform, AlgImage* inlierMask, int32_t* meanResidual) {
  estimateAffine(src, dst, nullptr, n, transform, inlierMask, meanResidual);
}

void estimateAffineRec(const int32_t src[][2], const int32_t dst[][2], const int32_t dstAngle[],
                       const int32_t srcAngle[], int32_t n, AlgImage* transform,
                       AlgImage* inlierMask, int32_t* meanResidual) {
  const TripletAngles angles{dstAngle, srcAngle};
  estimateAffine(src, dst, &angles, n, transform, inlierMask, meanResidual);
}
