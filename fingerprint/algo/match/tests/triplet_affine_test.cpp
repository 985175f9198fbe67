/*
 * Checks the enrolment and recognition estimators for affine transforms on point pairs whose true
 * map is known. A Map turns source points in pixels into destinations, Pairs stores both in Q8
 * together with angles, and estimate runs one variant on buffers prefilled with markers. The tests
 * then compare the matrix, the inlier mask and the mean residual. Most run both variants on the
 * same pairs, which shows where recognition is stricter: it needs five inliers, agreeing rotations
 * and a shape close to a rotation with uniform scale.
 */
#include "match/triplet_affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/heap_checked_test.h"
#include "testing/test_allocator.h"

namespace {

class TripletAffine : public HeapCheckedTest {};

struct Pairs {
  std::vector<int32_t> src, dst;  // interleaved x, y in Q8
  std::vector<int32_t> srcAngle, dstAngle;

  // Two coordinates per point, so half the length; the angle vectors hold one entry per pair.
  int32_t n() const { return static_cast<int32_t>(src.size() / 2); }
  // Rounds to the nearest Q8 step, so 61.2 becomes 15667. The source angle is the same for all
  // pairs, which leaves rotation as the exact difference between the two angles.
  void add(double sx, double sy, double dx, double dy, int32_t rotation = 0) {
    src.push_back(static_cast<int32_t>(std::lround(sx * 256)));
    src.push_back(static_cast<int32_t>(std::lround(sy * 256)));
    dst.push_back(static_cast<int32_t>(std::lround(dx * 256)));
    dst.push_back(static_cast<int32_t>(std::lround(dy * 256)));
    srcAngle.push_back(1000);
    dstAngle.push_back(1000 + rotation);
  }
};

// x' = a x + b y + c, y' = d x + e y + f in pixels.
struct Map {
  double a, b, c, d, e, f;
  // The offsets are added after mapping, so they are the pair's residual in pixels against this
  // map.
  void add(Pairs* pairs, double x, double y, double offsetX = 0, double offsetY = 0,
           int32_t rotation = 0) const {
    pairs->add(x, y, a * x + b * y + c + offsetX, d * x + e * y + f + offsetY, rotation);
  }
};

constexpr Map kIdentity{1, 0, 0, 0, 1, 0};

struct Estimate {
  int32_t t[9];
  std::vector<uint8_t> mask;
  int32_t meanResidual;
};

enum class Variant { kEnrolment, kRecognition };

// The matrix starts at 77 and the mask at maskFill, so untouched output can be recognised. The
// mask has four bytes more than there are pairs, and its header includes them: an estimator that
// went by the mask's size instead of the pair count would overwrite that tail. The headers only
// borrow the buffers of the returned Estimate.
Estimate estimate(const Pairs& p, Variant variant, uint8_t maskFill = 0) {
  Estimate out;
  out.mask.assign(static_cast<size_t>(p.n()) + 4, maskFill);
  for (int32_t& v : out.t) v = 77;
  AlgImage transform;
  initImageHeader(&transform, 3, 3, 4);
  transform.data = out.t;
  AlgImage mask;
  initImageHeader(&mask, static_cast<int32_t>(out.mask.size()), 1, 1);
  mask.data = out.mask.data();
  // Views the flat vector as rows of two, which works only because x and y are interleaved.
  const auto* src = reinterpret_cast<const int32_t(*)[2]>(p.src.data());
  const auto* dst = reinterpret_cast<const int32_t(*)[2]>(p.dst.data());
  if (variant == Variant::kEnrolment) {
    estimateAffineReg(src, dst, p.n(), &transform, &mask, &out.meanResidual);
  } else {
    // Here the destination angles come before the source angles, the reverse of the point
    // arguments.
    estimateAffineRec(src, dst, p.dstAngle.data(), p.srcAngle.data(), p.n(), &transform, &mask,
                      &out.meanResidual);
  }
  return out;
}

std::vector<uint8_t> maskOf(std::initializer_list<int> bits, size_t padding = 4) {
  std::vector<uint8_t> mask;
  for (int b : bits) mask.push_back(static_cast<uint8_t>(b));
  mask.insert(mask.end(), padding, 0);
  return mask;
}

// The result when nothing is chosen: zeros with a 1 in the last element, kNoCandidateResidual and
// an unwritten mask. As the matrix started at 77, the zeros prove that it was written.
void expectNoCandidate(const Estimate& e, uint8_t maskFill, size_t n, const char* name) {
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(e.t[i], 0) << name << " element " << i;
  EXPECT_EQ(e.t[8], 1) << name;
  EXPECT_EQ(e.meanResidual, kNoCandidateResidual) << name;
  EXPECT_EQ(e.mask, std::vector<uint8_t>(n + 4, maskFill)) << name << ": mask untouched";
}

// Eight points on a circle of 30 pixels about (40, 40).
const double kRing[8][2] = {{70, 40}, {61.2, 61.2}, {40, 70}, {18.8, 61.2},
                            {10, 40}, {18.8, 18.8}, {40, 10}, {61.2, 18.8}};

TEST_F(TripletAffine, KnownTransformWithOutliersGivesTheExactInlierSet) {
  const double angle = 0.3;
  const Map map{std::cos(angle), -std::sin(angle), 6.5, std::sin(angle), std::cos(angle), -4.25};
  Pairs p;
  const double points[12][2] = {{10, 12}, {70, 8},  {40, 40}, {15, 66}, {66, 70}, {30, 20},
                                {55, 35}, {22, 50}, {48, 62}, {60, 52}, {35, 75}, {8, 30}};
  const int outliers[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0};
  // The three outliers share one offset, about 11.4 pixels long, so they fit a shifted map of
  // their own and must lose to the nine true pairs by count. Their rotation also differs from the
  // others' by 2950.
  for (int i = 0; i < 12; ++i) {
    map.add(&p, points[i][0], points[i][1], outliers[i] ? 9 : 0, outliers[i] ? -7 : 0,
            outliers[i] ? 3000 : 50);
  }
  for (Variant variant : {Variant::kEnrolment, Variant::kRecognition}) {
    const Estimate e = estimate(p, variant);
    EXPECT_EQ(e.mask, maskOf({1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1}));
    EXPECT_NEAR(e.t[0], 256 * map.a, 2);
    EXPECT_NEAR(e.t[1], 256 * map.b, 2);
    // The offsets get a wider tolerance than the coefficients because they absorb coefficient
    // rounding: half a Q8 step at coordinate 70 already moves a point by 35.
    EXPECT_NEAR(e.t[2], 256 * map.c, 40);
    EXPECT_NEAR(e.t[3], 256 * map.d, 2);
    EXPECT_NEAR(e.t[4], 256 * map.e, 2);
    EXPECT_NEAR(e.t[5], 256 * map.f, 40);
    EXPECT_EQ(e.t[6], 0);
    EXPECT_EQ(e.t[7], 0);
    EXPECT_EQ(e.t[8], 1);
    // The residual is a mean of squared Q8 distances, so this bound is one square pixel.
    EXPECT_LT(e.meanResidual, 256 * 256);
  }
}

// An identity ring plus one pair at the centre whose residual is the case's.
TEST_F(TripletAffine, ResidualBoundaries) {
  // The limit is a distance of 640, or 2.5 pixels, and lies outside the inlier set. Squared it is
  // 409600: (452, 452) gives 408608 and is in, (453, 453) gives 410418 and is out.
  struct Case {
    const char* name;
    int32_t dx, dy;  // Q8
    bool inlier;
  } cases[] = {
      {"(639, 0) is in", 639, 0, true},
      {"(640, 0) is out", 640, 0, false},
      {"(0, -640) is out", 0, -640, false},
      {"(452, 452) is in", 452, 452, true},
      {"(453, 453) is out", 453, 453, false},
  };
  for (const Case& c : cases) {
    Pairs p;
    for (const auto& point : kRing) kIdentity.add(&p, point[0], point[1]);
    kIdentity.add(&p, 40, 40, c.dx / 256.0, c.dy / 256.0);
    for (Variant variant : {Variant::kEnrolment, Variant::kRecognition}) {
      const Estimate e = estimate(p, variant);
      EXPECT_EQ(e.mask, maskOf({1, 1, 1, 1, 1, 1, 1, 1, c.inlier ? 1 : 0})) << c.name;
      // The matrix must stay the exact identity even when the displaced pair counts as an inlier.
      // A least-squares fit over all nine pairs would move the x offset by 639 / 9 = 71 in the
      // first case.
      EXPECT_EQ(std::vector<int32_t>(e.t, e.t + 9), (std::vector<int32_t>{256, 0, 0, 0, 256, 0, 0, 0, 1}))
          << c.name;
      const int32_t squared = c.dx * c.dx + c.dy * c.dy;
      // Eight residuals are 0, so the ninth alone makes the mean, rounded to nearest: 408608 gives
      // 408612 / 9 = 45401. An outlier does not enter the mean.
      EXPECT_EQ(e.meanResidual, c.inlier ? (squared + 4) / 9 : 0) << c.name;
    }
  }
}

// An affine map has six unknowns and each pair fixes two, so fewer than three pairs cannot
// determine one.
TEST_F(TripletAffine, TooFewPairsChooseNothing) {
  for (int32_t n : {0, 1, 2}) {
    Pairs p;
    for (int32_t i = 0; i < n; ++i) kIdentity.add(&p, kRing[i][0], kRing[i][1]);
    for (Variant variant : {Variant::kEnrolment, Variant::kRecognition}) {
      expectNoCandidate(estimate(p, variant, 0xAA), 0xAA, n, "too few pairs");
    }
  }
}

// Recognition needs 5 inliers: four consistent pairs and three stray ones
// yield nothing, while enrolment takes the four.
TEST_F(TripletAffine, RecognitionNeedsFiveInliers) {
  Pairs p;
  for (int i = 0; i < 4; ++i) kIdentity.add(&p, kRing[2 * i][0], kRing[2 * i][1]);
  p.add(20, 20, 60, 35);
  p.add(45, 50, 10, 70);
  p.add(70, 70, 30, 5);
  expectNoCandidate(estimate(p, Variant::kRecognition, 0xAA), 0xAA, p.n(), "four inliers");
  EXPECT_EQ(estimate(p, Variant::kEnrolment).mask, maskOf({1, 1, 1, 1, 0, 0, 0}));
}

// Rotations 12,000 and -12,000 lie on either side of the ±π seam; the
// one-step wrap does not join them, so no triplet of these five pairs agrees.
TEST_F(TripletAffine, RecognitionSkipsTripletsWithDisagreeingRotations) {
  // With 2048 as half a radian, 12000 and -12000 are 24000 apart directly but only about 1736
  // across the seam. In the second case 0, 2048 and 4096 agree although the outer two differ by
  // 4096: both lie within 2048 of the middle one. Steps of 2049 leave no such triplet.
  struct Case {
    const char* name;
    int32_t rotations[5];
    bool chosen;
  } cases[] = {
      {"across the seam", {12000, -12000, 12000, -12000, 0}, false},
      {"spread by 0.5 radian", {0, 2048, 4096, -2048, -4096}, true},
      {"spread by more", {0, 2049, 4098, 6147, 8196}, false},
  };
  for (const Case& c : cases) {
    Pairs p;
    for (int i = 0; i < 5; ++i) kIdentity.add(&p, kRing[i][0], kRing[i][1], 0, 0, c.rotations[i]);
    const Estimate e = estimate(p, Variant::kRecognition, 0xAA);
    if (c.chosen) {
      // All five pairs are inliers although their rotations spread over 8192, so rotation decides
      // which triplets are tried, not which pairs count. The last four bytes keep the fill.
      EXPECT_EQ(e.mask, std::vector<uint8_t>({1, 1, 1, 1, 1, 0xAA, 0xAA, 0xAA, 0xAA})) << c.name;
    } else {
      expectNoCandidate(e, 0xAA, 5, c.name);
    }
    // Enrolment is given no angles, so each case must yield all five pairs.
    EXPECT_EQ(estimate(p, Variant::kEnrolment).mask, maskOf({1, 1, 1, 1, 1})) << c.name << ": enrolment";
  }
}

// Recognition only takes candidates close to a rotation with uniform scale
// and coefficients up to 299; both variants need isTransformPlausible.
TEST_F(TripletAffine, ShapeAndPlausibility) {
  struct Case {
    const char* name;
    Map map;
    bool enrolment, recognition;
  } cases[] = {
      {"scale 1.1", {1.1, 0, 0, 0, 1.1, 0}, true, true},
      {"scale 1.2: coefficient above 299", {1.2, 0, 0, 0, 1.2, 0}, true, false},
      {"anisotropic 0.95 by 1.15", {0.95, 0, 0, 0, 1.15, 0}, true, false},
      {"shear 0.2", {1, 0.2, 0, 0, 1, 0}, true, false},
      {"scale 1.3: implausible", {1.3, 0, 0, 0, 1.3, 0}, false, false},
      {"scale 0.75: implausible", {0.75, 0, 0, 0, 0.75, 0}, false, false},
  };
  for (const Case& c : cases) {
    Pairs p;
    // Centres the ring on the origin. In Q8 scale 1.1 gives a coefficient of about 282, within
    // 299, and 1.2 about 307, above it. The anisotropic map stays below 299 with 243 and 294, so
    // its shape is what rules it out.
    for (const auto& point : kRing) c.map.add(&p, point[0] - 40, point[1] - 40);
    const Estimate reg = estimate(p, Variant::kEnrolment, 0xAA);
    const Estimate rec = estimate(p, Variant::kRecognition, 0xAA);
    // The last element is 1 with or without a candidate, so a non-zero first element tells them
    // apart.
    EXPECT_EQ(reg.t[8] == 1 && reg.t[0] != 0, c.enrolment) << c.name;
    EXPECT_EQ(rec.t[8] == 1 && rec.t[0] != 0, c.recognition) << c.name;
    if (!c.enrolment) expectNoCandidate(reg, 0xAA, 8, c.name);
    if (!c.recognition) expectNoCandidate(rec, 0xAA, 8, c.name);
  }
}

TEST_F(TripletAffine, ChoosesNothingWithoutScratchMemory) {
  Pairs p;
  for (const auto& point : kRing) kIdentity.add(&p, point[0], point[1]);
  for (Variant variant : {Variant::kEnrolment, Variant::kRecognition}) {
    // Armed anew for each variant, since each call of estimate needs its own failure.
    test_allocator::failAllocation(1);
    expectNoCandidate(estimate(p, variant, 0xAA), 0xAA, 8, "no scratch mask");
  }
}

}  // namespace
