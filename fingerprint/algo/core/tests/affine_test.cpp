// The 3 × 3 transform toolkit: worked examples, algebra over rotations and
// scales, fitting from point triples, plausibility and warping.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/alg_image.h"

namespace {

// A transform record over a local array (no heap).
struct Transform {
  std::array<int32_t, 9> v;
  // data points into v rather than to a heap block, so this record must not go to releaseImage,
  // which would free it.
  AlgImage img;
  explicit Transform(std::array<int32_t, 9> values) : v(values) {
    initImageHeader(&img, 3, 3, 4);
    img.data = v.data();
  }
  // A copied record would keep img.data pointing at the source object's array, so copying is
  // forbidden.
  Transform(const Transform&) = delete;
};

// Adds the bottom row in its stored form: the corner is a plain 1, not the Q8 one of 256.
std::array<int32_t, 9> affine(int32_t a, int32_t b, int32_t tx, int32_t c, int32_t d, int32_t ty) {
  return {a, b, tx, c, d, ty, 0, 0, 1};
}

// Rotation by degrees and uniform scale, Q8, with a translation in 1/256 px.
std::array<int32_t, 9> similarity(double degrees, double scale, int32_t tx, int32_t ty) {
  const double r = degrees * 3.14159265358979323846 / 180.0;
  // The linear part is (a, b; −b, a), so rounding cannot break its symmetry. For 90 degrees at
  // scale 1, a = 0 and b = −256, giving rows (0, −256, tx) and (256, 0, ty).
  const auto a = static_cast<int32_t>(std::lround(256.0 * scale * std::cos(r)));
  const auto b = static_cast<int32_t>(std::lround(-256.0 * scale * std::sin(r)));
  return affine(a, b, tx, -b, a, ty);
}

TEST(RoundDiv, MatchesTheWorkedValues) {
  // The floored half of −3 is −2, so 1 / −3 becomes (1 + 2) / −3 = −1. In the last case the 32-bit
  // product wraps to a negative value and the half is −1, so (INT32_MIN + 1) / −1 gives INT32_MAX.
  const int32_t cases[][3] = {{5, 2, 3}, {-5, 2, -3}, {5, -2, -3}, {1, -3, -1}, {7, 0, -1},
                              {6, 4, 2}, {-6, 4, -2}, {INT32_MIN, -1, INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(roundDiv(c[0], c[1]), c[2]) << c[0] << " / " << c[1];
}

TEST(MapPoint, RoundsToTheNearestPixelWithHalvesUp) {
  struct Case {
    int32_t tx, ty;
    int32_t x, y;
    int32_t outX, outY;
  };
  // The offsets sit on both sides of a half pixel: 17 + 128/256 = 17.5 goes up to 18 while 127
  // stays at 17, and 17 − 128/256 = 16.5 goes up to 17 while −129 drops to 16.
  const Case cases[] = {
      {0, 0, 17, -4, 17, -4},   {128, 0, 17, -4, 18, -4}, {127, 0, 17, -4, 17, -4},
      {-128, 0, 17, 3, 17, 3},  {-129, 0, 17, 3, 16, 3},  {0, 512, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    Transform t(affine(256, 0, c.tx, 0, 256, c.ty));
    int32_t p[2] = {c.x, c.y};
    mapPoint(p, p, &t.img);  // in place
    EXPECT_EQ(p[0], c.outX) << c.tx;
    EXPECT_EQ(p[1], c.outY) << c.tx;
  }
}

TEST(MultiplyTransform, IdentityLeavesATransformAndRestoresCornerOne) {
  Transform identity(affine(256, 0, 0, 0, 256, 0));
  Transform t(affine(250, -40, 1234, 41, 249, -777));
  Transform c(affine(0, 0, 0, 0, 0, 0));
  multiplyTransform(&identity.img, &t.img, &c.img);
  EXPECT_EQ(c.v, t.v);
  multiplyTransform(&t.img, &identity.img, &c.img);
  EXPECT_EQ(c.v, t.v);
  // The product sets element 8 of its operands to 256 while it works, so the operands are checked
  // as well as the result.
  EXPECT_EQ(identity.v[8], 1);
  EXPECT_EQ(t.v[8], 1);
  EXPECT_EQ(c.v[8], 1);
  // No expectation follows: returning without touching the null result is the whole check.
  multiplyTransform(&t.img, &identity.img, nullptr);
}

TEST(MultiplyTransform, ComposesTranslationsAndFloorsTheShift) {
  Transform a(affine(256, 0, 100, 0, 256, -50));
  Transform b(affine(128, 0, 3, 0, 128, -3));
  Transform c(affine(0, 0, 0, 0, 0, 0));
  multiplyTransform(&a.img, &b.img, &c.img);
  // c = a × b: tx = (256·3 + 100·256) >> 8, ty = (256·−3 − 50·256) >> 8.
  EXPECT_EQ(c.v, affine(128, 0, 103, 0, 128, -53));
  // The element sum is 1 · −1 = −1, the smallest input that tells a flooring shift from one
  // rounding toward zero, which would give 0.
  Transform half(affine(1, 0, 0, 0, 1, 0));
  Transform neg(affine(-1, 0, 0, 0, -1, 0));
  multiplyTransform(&half.img, &neg.img, &c.img);
  EXPECT_EQ(c.v[0], -1);  // −1 >> 8 floors to −1
}

TEST(MultiplyTransform, ResultMayBeAnOperand) {
  Transform a(similarity(30, 1.0, 500, -300));
  Transform b(similarity(-10, 1.1, -20, 70));
  Transform expected(affine(0, 0, 0, 0, 0, 0));
  // The separate result must be computed first, because the next call overwrites a.
  multiplyTransform(&a.img, &b.img, &expected.img);
  multiplyTransform(&a.img, &b.img, &a.img);
  EXPECT_EQ(a.v, expected.v);
}

TEST(MultiplyTransform, ExtremeStoredCoefficientsWrapInsteadOfOverflowing) {
  // Stored templates may hold any 32-bit coefficients: two products of
  // 2^62 leave the signed 64-bit range; the sum is taken modulo 2^64.
  struct Case {
    // element is the row-order index of the value under test: 0 is a, 2 is tx.
    std::array<int32_t, 9> a, b;
    int32_t element, value;
  };
  const Case cases[] = {
      // 2^63 >> 8 = 2^55, whose low 32 bits are 0.
      {affine(INT32_MIN, INT32_MIN, 0, 0, 256, 0), affine(INT32_MIN, 0, 0, INT32_MIN, 256, 0), 0, 0},
      // (2^63 + 5 · 256) >> 8 = 2^55 + 5.
      {affine(INT32_MIN, INT32_MIN, 5, 0, 256, 0), affine(256, 0, INT32_MIN, 0, 256, INT32_MIN), 2, 5},
  };
  for (const Case& c : cases) {
    Transform a(c.a);
    Transform b(c.b);
    Transform product(affine(0, 0, 0, 0, 0, 0));
    multiplyTransform(&a.img, &b.img, &product.img);
    EXPECT_EQ(product.v[c.element], c.value) << c.element;
    EXPECT_EQ(product.v[8], 1);
  }
}

TEST(InvertTransform, InvertsTranslationsExactly) {
  Transform t(affine(256, 0, 1000, 0, 256, -333));
  Transform r(affine(0, 0, 0, 0, 0, 0));
  invertTransform(&t.img, &r.img);
  // det is 256 · 256 = 65,536 and the numerator of tx is (0 · −333 − 1000 · 256) · 256, so the
  // quotient is exactly −1000.
  EXPECT_EQ(r.v, affine(256, 0, -1000, 0, 256, 333));
  // Repeats the inversion in place; a result written before all inputs were read would show up
  // here.
  invertTransform(&t.img, &t.img);
  EXPECT_EQ(t.v, r.v);
}

TEST(InvertTransform, SingularTransformsUseDivisorOne) {
  Transform t(affine(256, 512, 10, 128, 256, 20));  // det = 0
  Transform r(affine(0, 0, 0, 0, 0, 0));
  invertTransform(&t.img, &r.img);
  // Divisor 1 leaves the bare numerators visible: d and −b shifted by 16, the translation terms by
  // 8. For an identity the same 256 << 16 divided by det = 65,536 gives 256 again.
  EXPECT_EQ(r.v, (std::array<int32_t, 9>{256 << 16, -512 << 16, (512 * 20 - 10 * 256) << 8, -128 << 16,
                                         256 << 16, (128 * 10 - 256 * 20) << 8, 0, 0, 0}));
}

TEST(InvertTransform, QuotientOfTheMostNegativeNumeratorByMinusOneWraps) {
  // det = −1 and a translation numerator of −2^55 · 256 = −2^63: the 64-bit
  // quotient 2^63 does not exist; its low 32 bits are 0.
  struct Case {
    std::array<int32_t, 9> t;
    int32_t tx;
  };
  // The second case also has det = 0 · 0 − 1 · 1 = −1, but its numerator (1 · 7 − (−5) · 0) · 256
  // = 1,792 is small, so tx is simply −1,792.
  const Case cases[] = {
      {affine(0, 1, INT32_MIN, 1, 1 << 24, 0), 0},
      {affine(0, 1, -5, 1, 0, 7), -7 * 256},
  };
  for (const Case& c : cases) {
    Transform t(c.t);
    Transform r(affine(0, 0, 0, 0, 0, 0));
    invertTransform(&t.img, &r.img);
    EXPECT_EQ(r.v[2], c.tx) << c.t[2];
  }
}

TEST(TransformAlgebra, ProductWithTheInverseIsNearIdentity) {
  // Multiples of 15 are exact in double, so the loop does reach 180.
  for (double degrees = -180; degrees <= 180; degrees += 15) {
    for (const double scale : {0.8, 1.0, 1.25}) {
      Transform t(similarity(degrees, scale, 3000, -1700));
      Transform inverse(affine(0, 0, 0, 0, 0, 0));
      Transform product(affine(0, 0, 0, 0, 0, 0));
      invertTransform(&t.img, &inverse.img);
      EXPECT_EQ(inverse.v[8], 1);
      multiplyTransform(&t.img, &inverse.img, &product.img);
      // Each truncated inverse entry is off by less than 1. The product scales two such errors by
      // at most 1.25 · √2 together and its floor loses up to 1 more, so exact values cannot be
      // expected.
      EXPECT_NEAR(product.v[0], 256, 2) << degrees << " " << scale;
      EXPECT_NEAR(product.v[1], 0, 2) << degrees << " " << scale;
      EXPECT_NEAR(product.v[3], 0, 2) << degrees << " " << scale;
      EXPECT_NEAR(product.v[4], 256, 2) << degrees << " " << scale;
      EXPECT_NEAR(product.v[2], 0, 64) << degrees << " " << scale;  // within 1/4 px
      EXPECT_NEAR(product.v[5], 0, 64) << degrees << " " << scale;
      EXPECT_EQ(product.v[8], 1);
    }
  }
}

TEST(SolveAffine3, RecoversKnownTransforms) {
  // All positions are multiples of 256, so the division by 256 below leaves no remainder. The
  // points are far from collinear: twice the triangle's area is 50 · 58 − 8 · 20 = 2,740 square
  // pixels.
  const int32_t src[3][2] = {{10 * 256, 12 * 256}, {60 * 256, 20 * 256}, {30 * 256, 70 * 256}};
  for (double degrees = -170; degrees <= 180; degrees += 20) {
    for (const double scale : {0.9, 1.0, 1.2}) {
      Transform t(similarity(degrees, scale, 4000, -2500));
      int32_t dst[3][2];
      for (int i = 0; i < 3; ++i) {
        // Keypoint mapping: X′ = (a·X + b·Y) / 256 + tx, exact here.
        dst[i][0] = (t.v[0] * src[i][0] + t.v[1] * src[i][1]) / 256 + t.v[2];
        dst[i][1] = (t.v[3] * src[i][0] + t.v[4] * src[i][1]) / 256 + t.v[5];
      }
      int32_t out[6];
      solveAffine3(out, src, dst);
      EXPECT_NEAR(out[0], t.v[0], 1) << degrees;
      EXPECT_NEAR(out[1], t.v[1], 1) << degrees;
      EXPECT_NEAR(out[3], t.v[3], 1) << degrees;
      EXPECT_NEAR(out[4], t.v[4], 1) << degrees;
      // Four translation units are 1/64 pixel.
      EXPECT_NEAR(out[2], t.v[2], 4) << degrees;
      EXPECT_NEAR(out[5], t.v[5], 4) << degrees;
    }
  }
}

TEST(SolveAffine3, DegenerateTriplesGiveTheRejectedCoefficient) {
  const int32_t collinear[3][2] = {{0, 0}, {256, 256}, {512, 512}};
  const int32_t dst[3][2] = {{5, 5}, {300, 260}, {520, 530}};
  int32_t out[6];
  solveAffine3(out, collinear, dst);
  EXPECT_EQ(out[0], 536870911);
  EXPECT_EQ(out[1], 536870911);
  EXPECT_EQ(out[3], 536870911);
  EXPECT_EQ(out[4], 536870911);
  // The solver writes two rows only; affine supplies the third before the plausibility test.
  Transform t(affine(out[0], out[1], out[2], out[3], out[4], out[5]));
  EXPECT_EQ(isTransformPlausible(&t.img), 0);

  // Two equal points also span no area, even though the third lies elsewhere.
  const int32_t repeated[3][2] = {{100, 100}, {100, 100}, {900, 300}};
  solveAffine3(out, repeated, dst);
  EXPECT_EQ(out[0], 536870911);
  EXPECT_EQ(out[3], 536870911);
}

TEST(IsTransformPlausible, AcceptsOnlyModestScales) {
  struct Case {
    std::array<int32_t, 9> t;
    int32_t expected;
  };
  // For a uniform scale a, both eigenvalues are a² / 256: 210 gives 172 and passes, 200 gives 156
  // and fails, 330 gives 425 and fails, and 320 gives exactly 400, the inclusive upper limit. The
  // pair 256 and 200 fails because one eigenvalue out of range is enough.
  const Case cases[] = {
      {affine(256, 0, 0, 0, 256, 0), 1},      {affine(210, 0, 0, 0, 210, 0), 1},
      {affine(200, 0, 0, 0, 200, 0), 0},      {affine(330, 0, 0, 0, 330, 0), 0},
      {affine(320, 0, 0, 0, 320, 0), 1},      {affine(256, 0, 0, 0, 200, 0), 0},
      {similarity(77, 1.0, 9, 9), 1},         {affine(0, 0, 0, 0, 0, 0), 0},
      {affine(INT32_MAX, INT32_MIN, 0, INT32_MIN, INT32_MAX, 0), 0},
  };
  for (const Case& c : cases) {
    Transform t(c.t);
    EXPECT_EQ(isTransformPlausible(&t.img), c.expected) << c.t[0] << " " << c.t[4];
  }
}

TEST(WarpImage, IdentityCopiesAndOutsideReadsTheFill) {
  std::vector<uint8_t> src(12 * 9);
  // 13 is odd, so the 108 values stay distinct modulo 256 and a misplaced pixel cannot go
  // unnoticed.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13 + 1);
  Transform identity(affine(256, 0, 0, 0, 256, 0));
  std::vector<uint8_t> dst(src.size(), 0);
  // The sizes go height first: 9 rows, then 12 columns, for source and destination alike.
  warpImage(src.data(), dst.data(), &identity.img, 9, 12, 9, 12);
  EXPECT_EQ(dst, src);

  // Shift by 3 px right: columns 0..2 come from outside.
  Transform shift(affine(256, 0, 3 * 256, 0, 256, 0));
  // A fresh zeroed buffer is needed because the fill is read from the destination's first byte;
  // reusing dst, which now starts with src[0] = 1, would fill with 1.
  std::vector<uint8_t> shifted(src.size(), 0);
  warpImage(src.data(), shifted.data(), &shift.img, 9, 12, 9, 12);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(shifted[y * 12 + x], x < 3 ? 0 : src[y * 12 + x - 3]) << x << "," << y;
    }
  }
}

TEST(WarpImage, HalfPixelShiftAveragesNeighboursWithRounding) {
  // Both rows are equal, so the expected values depend on interpolation along x alone.
  const uint8_t src[2 * 3] = {10, 21, 40, 10, 21, 40};
  Transform half(affine(256, 0, -128, 0, 256, 0));  // dst(x) = src(x + 0.5)
  uint8_t dst[2 * 3] = {0};
  warpImage(src, dst, &half.img, 2, 3, 2, 3);
  EXPECT_EQ(dst[0], 16);  // (10 + 21) / 2 = 15.5 rounds up
  EXPECT_EQ(dst[1], 31);  // (21 + 40) / 2 = 30.5 rounds up
  EXPECT_EQ(dst[2], 20);  // (40 + fill 0) / 2
}

}  // namespace
