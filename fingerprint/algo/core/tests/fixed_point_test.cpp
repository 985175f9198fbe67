// Worked examples of the fixed-point primitives, and sweeps against <cmath>
// and std::sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/fixed_point.h"

namespace {

// Arguments and results are Q16, so 65536 stands for 1.0. The expected values pin the
// approximation itself: e is 178145.7 in Q16, but the function must give 178140.
TEST(FixedPointExamples, ExponentialsMatchTheWorkedValues) {
  EXPECT_EQ(expQ16(0), 65536u);
  // 45426 is ln 2 in Q16, hence exactly 2.0.
  EXPECT_EQ(expQ16(45426), 131072u);
  EXPECT_EQ(expQ16(65536), 178140u);
  EXPECT_EQ(expNegQ16(0), 65536u);
  EXPECT_EQ(expNegQ16(-65536), 24110u);
  // Positive arguments are accepted too and agree with expQ16.
  EXPECT_EQ(expNegQ16(65536), 178140u);
  EXPECT_EQ(exp2Q16(0), 65536u);
  EXPECT_EQ(exp2Q16(65536), 131072u);
  EXPECT_EQ(exp2Q16(32768), 92680u);
  EXPECT_EQ(exp2Q16(-65536), 32768u);
  EXPECT_EQ(exp2Q16(98304), 185362u);
}

// Tiny results must flush to 0. The last two calls only have to return, so their values are
// dropped.
TEST(FixedPointExamples, ExtremeExponentArgumentsReturnWithoutTrapping) {
  EXPECT_EQ(exp2Q16(INT32_MIN), 0u);
  // 2^-48 in Q16 would be 2^-32, far below one unit.
  EXPECT_EQ(exp2Q16(-48 * 65536), 0u);
  (void)exp2Q16(INT32_MAX);
  (void)expNegQ16(INT32_MIN);
}

TEST(FixedPointExamples, SquareRootsMatchTheWorkedValues) {
  EXPECT_EQ(isqrt32(0), 0u);
  EXPECT_EQ(isqrt32(1), 1u);
  EXPECT_EQ(isqrt32(2), 1u);
  // The root is floored: 256 squared is 65536, one more than the argument.
  EXPECT_EQ(isqrt32(65535), 255u);
  EXPECT_EQ(isqrt32(4294967295u), 65535u);
  EXPECT_EQ(isqrt64(uint64_t{1} << 62), uint32_t{1} << 31);
  EXPECT_EQ(isqrt64(UINT64_MAX), 4294967295u);
}

struct AtanCase {
  int32_t y, x;
  int32_t angle;
  // Length of the vector (x, y), which atan2Q12 writes back over x; the angle is in Q12 radians.
  int32_t length;
};

TEST(FixedPointExamples, Atan2MatchesTheWorkedValues) {
  const AtanCase cases[] = {
      {3 * 4096, 4 * 4096, 2635, 20478},
      {0, -5, 12868, 5},    // the negative x axis is +π
      {-7, 0, -6434, 7},
      {9, 0, 6434, 9},
      {0, 11, 0, 11},
      {-100, -100, -9651, 141},
  };
  for (const AtanCase& c : cases) {
    // A copy, because the call overwrites x and the failure messages still need the input.
    int32_t x = c.x;
    EXPECT_EQ(atan2Q12(&c.y, &x), c.angle) << c.y << ", " << c.x;
    EXPECT_EQ(x, c.length) << c.y << ", " << c.x;
  }
  const int32_t smallY = 3;
  int32_t smallX = 4;
  // The same 3:4 direction gave 2635 above when scaled by 4096, so callers should pass scaled
  // components.
  EXPECT_EQ(atan2Q12(&smallY, &smallX), 3341);  // unscaled inputs lose precision
  const int32_t zero = 0;
  int32_t zeroX = 0;
  // The zero vector yields +π here, where std::atan2 would give 0.
  EXPECT_EQ(atan2Q12(&zero, &zeroX), 12868);
  EXPECT_EQ(zeroX, 0);
}

TEST(FixedPointExamples, Atan2OfSaturatedComponentsSaturatesTheLength) {
  // 2147479552 is 2^31 - 4096. Each length is about 1.41 times 2^31 and cannot fit in int32_t, so
  // it has to stick at INT32_MAX while the angle stays accurate.
  const int32_t cases[][2] = {{INT32_MIN, INT32_MIN}, {2147479552, 2147479552}, {INT32_MIN, 2147479552}};
  for (const auto& c : cases) {
    int32_t x = c[1];
    const int16_t angle = atan2Q12(&c[0], &x);
    EXPECT_NEAR(angle, std::atan2(double(c[0]), double(c[1])) * 4096, 4);
    EXPECT_EQ(x, INT32_MAX);
  }
  const int32_t y = INT32_MIN;
  int32_t x = 0;
  EXPECT_EQ(atan2Q12(&y, &x), -6434);
  // The true length is 2^31, a single unit too large.
  EXPECT_EQ(x, INT32_MAX);
}

// Angles are Q12 radians and results Q14, so 16384 is 1.0. A full turn is 25736, which makes the
// last case the same angle as 3217.
TEST(FixedPointExamples, RotateMatchesTheWorkedValues) {
  struct Case {
    int32_t angle, sine, cosine;
  };
  const Case cases[] = {
      {0, 0, 16384},          {6434, 16384, 0},       {-6434, -16384, 0},
      {3217, 11585, 11587},   {-3217, -11585, 11587}, {12868, 0, -16384},
      {25736 + 3217, 11585, 11587},
  };
  for (const Case& c : cases) {
    // Starting from 1 shows that an expected 0 was really written.
    int32_t s = 1, co = 1;
    rotateQ12(c.angle, &s, &co);
    EXPECT_EQ(s, c.sine) << c.angle;
    EXPECT_EQ(co, c.cosine) << c.angle;
  }
}

TEST(FixedPointExamples, SortsOrderByKeyThenValue) {
  // The two pairs with key 5 must come out in order of value, 0 before 2.
  pair pairs[] = {{5, 0}, {3, 1}, {5, 2}, {1, 3}};
  sortPairs(pairs, 4);
  const pair expected[] = {{1, 3}, {3, 1}, {5, 0}, {5, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pairs[i].key, expected[i].key);
    EXPECT_EQ(pairs[i].value, expected[i].value);
  }
  // The words straddle 2^31: a signed comparison would put 2147483648 and 4294967295 ahead of 0.
  uint32_t words[] = {2147483648u, 2147483647u, 0u, 4294967295u};
  quickSortWords(words, 4);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 2147483647u);
  EXPECT_EQ(words[2], 2147483648u);
  EXPECT_EQ(words[3], 4294967295u);
}

TEST(FixedPointSweep, IntegerSquareRootsAreExactFloors) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> values = {0, 1, 2, 3, 4, 8, 9, 15, 16, 65535, 65536, 4294967295u};
  // Each pair sits on either side of a jump: the floor is r - 1 for r * r - 1 and r for r * r.
  for (uint64_t r = 1; r < 65536; r += 97) {
    values.push_back(r * r - 1);
    values.push_back(r * r);
  }
  for (int i = 0; i < 20000; ++i) values.push_back(random());
  for (const uint64_t v : values) {
    const auto v32 = static_cast<uint32_t>(v);
    // Held in 64 bits because (r + 1)^2 reaches 2^32 when r is 65535.
    const uint64_t r32 = isqrt32(v32);
    EXPECT_TRUE(r32 * r32 <= v32 && (r32 + 1) * (r32 + 1) > v32) << v32;
    // (r + 1)^2 > v rewritten as v - r^2 <= 2r, which fits 64 bits on every target.
    const uint64_t r64 = isqrt64(v);
    EXPECT_TRUE(r64 * r64 <= v && v - r64 * r64 <= 2 * r64) << v;
  }
}

TEST(FixedPointSweep, ExponentialsTrackCmath) {
  // At -11 the result is down to about one Q16 unit, so the absolute part of the tolerance decides
  // there; near 0 the relative part adds about 13 units.
  for (int32_t x = -11 * 65536; x <= 0; x += 311) {
    const double expected = std::exp(x / 65536.0) * 65536.0;
    EXPECT_NEAR(expNegQ16(x), expected, 2.0 + expected * 2e-4) << x;
  }
  // The bound keeps the result below 2^32: the limit is 16 ln 2, about 726817 in Q16.
  for (int32_t x = 0; x < 726000; x += 577) {
    const double expected = std::exp(x / 65536.0) * 65536.0;
    EXPECT_NEAR(expQ16(static_cast<uint32_t>(x)), expected, 2.0 + expected * 2e-4) << x;
  }
  // The top argument, 15.0, gives 2^31, which still fits the unsigned result.
  for (int32_t x = -16 * 65536; x <= 15 * 65536; x += 389) {
    const double expected = std::exp2(x / 65536.0) * 65536.0;
    EXPECT_NEAR(exp2Q16(x), expected, 2.0 + expected * 2e-4) << x;
  }
}

TEST(FixedPointSweep, Atan2TracksCmathOnQ12Components) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> component(-4096 * 255, 4096 * 255);
  for (int i = 0; i < 20000; ++i) {
    const int32_t y = component(random);
    const int32_t x0 = component(random);
    // Vectors with both components below 1.0 in Q12 are skipped, since atan2Q12 loses precision on
    // short ones.
    if (std::abs(x0) < 4096 && std::abs(y) < 4096) continue;
    int32_t x = x0;
    const int32_t angle = atan2Q12(&y, &x);
    double expected = std::atan2(double(y), double(x0)) * 4096.0;
    if (y == 0 && x0 < 0) expected = 12868;
    EXPECT_NEAR(angle, expected, 4.0) << y << ", " << x0;
    const double length = std::hypot(double(y), double(x0));
    // By now x holds the length, so the reference is computed from x0.
    EXPECT_NEAR(x, length, 4.0 + length * 1e-3) << y << ", " << x0;
  }
}

TEST(FixedPointSweep, RotateTracksCmathAndIsPeriodic) {
  for (int32_t angle = -3 * 25736; angle <= 3 * 25736; angle += 7) {
    int32_t s, c;
    rotateQ12(angle, &s, &c);
    const double radians = angle / 4096.0;
    // 13 steps leave up to about 3 Q12 units of angle, 12 Q14 units of value.
    EXPECT_NEAR(s, std::sin(radians) * 16384.0, 12.0) << angle;
    EXPECT_NEAR(c, std::cos(radians) * 16384.0, 12.0) << angle;
    int32_t s2, c2;
    rotateQ12(angle + 25736, &s2, &c2);
    // No tolerance here: one more turn must give identical bits, for negative angles too.
    EXPECT_EQ(s2, s) << angle;
    EXPECT_EQ(c2, c) << angle;
  }
}

TEST(FixedPointSweep, HyperbolicSquareRootTracksCmath) {
  std::mt19937_64 random(5);
  std::vector<int64_t> values = {1, 2, 3, 32767, 32768, 65536, 786432, 786433, int64_t{1} << 40};
  // Shifting by 1 to 40 bits clears the sign bit and spreads the values over many magnitudes.
  for (int i = 0; i < 5000; ++i) values.push_back(static_cast<int64_t>(random() >> (1 + random() % 40)));
  EXPECT_EQ(sqrtCordic64(0), 0);
  // Negative input has no root and returns 0, like zero itself.
  EXPECT_EQ(sqrtCordic64(-5), 0);
  for (const int64_t v : values) {
    // The CORDIC converges for normalised arguments up to about 9.0 (ratio
    // (v − 1) / (v + 1) below tanh 1.118); the range runs to 12.0, where the
    // result comes out up to 0.8 % high.
    int64_t normalised = v;
    while (normalised <= 32767) normalised <<= 2;
    while (normalised > 786432) normalised >>= 2;
    // Scaling by 4 only halves or doubles the root, so the relative error depends on the
    // normalised value. 786432 stays at 12.0 and gets the 1 % tolerance; 786433 is shifted down to
    // 3.0 and gets 0.1 %.
    const double tolerance = normalised <= 9 * 65536 ? 1e-3 : 1e-2;
    // Input and result are both Q16, so the root of v / 65536 times 65536 equals the root of v *
    // 65536.
    const double expected = std::sqrt(double(v) * 65536.0);
    EXPECT_NEAR(double(sqrtCordic64(v)), expected, 3.0 + expected * tolerance) << v;
  }
}

TEST(FixedPointSweep, SortsAgreeWithStdSort) {
  std::mt19937 random(3);
  for (const int32_t n : {0, 1, 2, 3, 17, 180, 300, 1000}) {
    // A range of 1 leaves just the keys -1, 0 and 1, forcing long runs of duplicates.
    for (const int32_t keyRange : {1, 4, 1 << 30}) {
      std::uniform_int_distribution<int32_t> key(-keyRange, keyRange);
      std::vector<pair> pairs(static_cast<size_t>(n));
      std::vector<uint32_t> words(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        // The index as value makes every pair distinct, so there is exactly one correct order to
        // compare with.
        pairs[i] = {key(random), i};
        // Negative keys become words above 2^31, which exercises the unsigned comparison.
        words[i] = static_cast<uint32_t>(key(random));
      }
      std::vector<pair> expected = pairs;
      std::sort(expected.begin(), expected.end(), [](const pair& a, const pair& b) {
        return a.key < b.key || (a.key == b.key && a.value < b.value);
      });
      std::vector<uint32_t> expectedWords = words;
      std::sort(expectedWords.begin(), expectedWords.end());
      sortPairs(pairs.data(), n);
      quickSortWords(words.data(), n);
      for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(pairs[i].key, expected[i].key) << n << " " << i;
        ASSERT_EQ(pairs[i].value, expected[i].value) << n << " " << i;
      }
      EXPECT_EQ(words, expectedWords);
    }
  }
}

TEST(FixedPointSweep, QuickSortPairsSortsOnlyTheInclusiveRange) {
  pair pairs[] = {{9, 0}, {4, 1}, {2, 2}, {3, 3}, {0, 4}};
  // Both bounds are included. The 9 and the 0 are out of order on purpose: sorting past either
  // bound would move them.
  quickSortPairs(pairs, 1, 3);
  EXPECT_EQ(pairs[0].key, 9);
  EXPECT_EQ(pairs[1].key, 2);
  EXPECT_EQ(pairs[2].key, 3);
  EXPECT_EQ(pairs[3].key, 4);
  EXPECT_EQ(pairs[4].key, 0);
}

}  // namespace
