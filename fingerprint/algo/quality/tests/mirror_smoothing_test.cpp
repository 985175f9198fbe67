// smooth5Tap, tableSmooth and gradientXY against literal models and values
// worked out by hand.
#include "quality/mirror_smoothing.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/heap_checked_test.h"
#include "quality/sobel_gradient.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

class MirrorSmoothingTest : public HeapCheckedTest {};

TEST_F(MirrorSmoothingTest, BothFiltersMatchTheirLiteralModels) {
  struct Case { int32_t w, h; uint32_t seed; };
  for (const Case c : {Case{80, 80, 1}, Case{9, 5, 2}, Case{3, 17, 3}, Case{16, 16, 4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const auto bytes = quality_test::seededBytes(c.w * c.h, c.seed);
    std::vector<uint16_t> q8(bytes.size());
    std::vector<int32_t> signedValues(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      q8[i] = static_cast<uint16_t>(bytes[i] << 8);
      // Signed values exercise the shifts that round toward zero.
      signedValues[i] = (static_cast<int32_t>(bytes[i]) - 128) * 1021;
    }
    const auto expected5 = quality_test::modelSmooth5Tap(q8, c.h, c.w);
    const auto expected15 = quality_test::modelTableSmooth(signedValues, c.h, c.w);
    ASSERT_TRUE(smooth5Tap(q8.data(), c.h, c.w));
    ASSERT_TRUE(tableSmooth(signedValues.data(), c.h, c.w));
    EXPECT_EQ(q8, expected5);
    EXPECT_EQ(signedValues, expected15);
  }
}

TEST_F(MirrorSmoothingTest, ConstantImagesKeepOrLoseTheirTruncations) {
  // 5-tap: Σk = 256 exactly, so constants survive. 15 × 15: the horizontal
  // truncation (4380·v >> 16) decides, e.g. 1000 → 66 → 992, 101 → 6 → 90.
  struct Case { int32_t value; int32_t table; };
  for (const Case c : {Case{255, 255}, Case{1000, 992}, Case{101, 90}, Case{120, 120}, Case{10, 0}, Case{-1000, -992}}) {
    std::vector<int32_t> box(80 * 80, c.value);
    ASSERT_TRUE(tableSmooth(box.data(), 80, 80));
    EXPECT_EQ(box[0], c.table) << c.value;
    EXPECT_EQ(box[40 * 80 + 40], c.table) << c.value;
  }
  std::vector<uint16_t> flat(80 * 80, 1000);
  ASSERT_TRUE(smooth5Tap(flat.data(), 80, 80));
  EXPECT_EQ(flat[0], 1000);
}

TEST_F(MirrorSmoothingTest, ImpulseShowsTheKernelAndTheMirrorWithoutEdgeRepeat) {
  // An impulse of 256 at column 1 of a one-row image: the mirrored column −1
  // is column 1, so column 0 receives it through both 64 taps (128) and
  // column 1 through the centre and, mirrored from column −1, the outer tap
  // (96 + 16 = 112).
  std::vector<uint16_t> row(5 * 1, 0);
  row[1] = 256;
  ASSERT_TRUE(smooth5Tap(row.data(), 1, 5));
  // One row: the vertical pass sums 256 × the row value, >> 8.
  EXPECT_EQ(row, (std::vector<uint16_t>{128, 112, 64, 16, 0}));
}

TEST_F(MirrorSmoothingTest, FailedAllocationLeavesDataUnchanged) {
  for (int64_t k : {1, 2}) {
    std::vector<int32_t> values(80 * 80, 7);
    values[5] = 900;
    const auto before = values;
    test_allocator::failAllocation(k);
    EXPECT_FALSE(tableSmooth(values.data(), 80, 80));
    EXPECT_EQ(values, before);
    std::vector<uint16_t> q8(80 * 80, 300);
    test_allocator::failAllocation(k);
    EXPECT_FALSE(smooth5Tap(q8.data(), 80, 80));
    EXPECT_EQ(q8[0], 300);
  }
}

TEST_F(MirrorSmoothingTest, SobelDerivativesOfARampByHand) {
  // p(x, y) = 10·x + y²: along x every inner column differs by 20, so the
  // derivative is 4 × 20 = 80 in every row (the edge rows fold to
  // 2·(20 + 20)) and 0 in the first and last column. Along y the difference
  // is (y + 1)² − (y − 1)² = 4y, giving 16y inside and in the edge columns
  // (2·(4y + 4y)), and 0 in the first and last row.
  constexpr int32_t w = 6, h = 5;
  std::vector<uint8_t> p(w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[y * w + x] = static_cast<uint8_t>(10 * x + y * y);
  OwnedImage image(w, h, p);
  OwnedImage gx(w, h, 4);
  OwnedImage gy(w, h, 4);
  gradientXY(image.get(), gx.get(), kGradientAlongX);
  gradientXY(image.get(), gy.get(), kGradientAlongY);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
      EXPECT_EQ(gx.pixels<int32_t>()[y * w + x], (x == 0 || x == w - 1) ? 0 : 80);
      EXPECT_EQ(gy.pixels<int32_t>()[y * w + x], (y == 0 || y == h - 1) ? 0 : 16 * y);
    }
  }
}

TEST_F(MirrorSmoothingTest, SobelEdgeRowsUseTheirOneNeighbourTwice) {
  // A single bright pixel at (2, 0): along x, d(1, 0) = 200 and d(3, 0) =
  // −200; row 0 gives 2·(d(x, 0) + d(x, 1)) and row 1 d(x, 0) + 2·d(x, 1) +
  // d(x, 2).
  constexpr int32_t w = 5, h = 4;
  std::vector<uint8_t> p(w * h, 0);
  p[2] = 200;
  OwnedImage image(w, h, p);
  OwnedImage gx(w, h, 4);
  gradientXY(image.get(), gx.get(), kGradientAlongX);
  const int32_t* g = gx.pixels<int32_t>();
  EXPECT_EQ((std::vector<int32_t>(g, g + 2 * w)),
            (std::vector<int32_t>{0, 400, 0, -400, 0, 0, 200, 0, -200, 0}));
  EXPECT_EQ(g[2 * w + 1], 0);
}

}  // namespace
