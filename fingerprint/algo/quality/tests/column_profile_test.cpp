// The cross-shaped mask morphology by hand and columnProfileVariation
// against a literal model of its profile steps.
#include "quality/column_profile.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/heap_checked_test.h"
#include "quality/mask_morphology.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

class ColumnProfileTest : public HeapCheckedTest {};

constexpr int32_t kSide = 30;

std::vector<uint8_t> maskOf(const OwnedImage& image) {
  const uint8_t* p = image.pixels<uint8_t>();
  return std::vector<uint8_t>(p, p + kSide * kSide);
}

// A mask set exactly on columns [x0, x1] × rows [y0, y1], plus extra pixels.
std::vector<uint8_t> box(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  std::vector<uint8_t> m(kSide * kSide, 0);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) m[static_cast<size_t>(y * kSide + x)] = 255;
  return m;
}

TEST_F(ColumnProfileTest, DilationSmearsDownwardsInPlace) {
  // One set pixel at (12, 6). Row pass: columns x with 12 in x − 5 .. x + 4,
  // that is 8 .. 17, in row 6. Column pass from row 5: row 5 sees row 6,
  // and every later row sees the row just set above it, down to row 24.
  OwnedImage src(kSide, kSide, 1);
  src.pixels<uint8_t>()[6 * kSide + 12] = 255;
  OwnedImage dst(kSide, kSide, 1);
  dilateMask(src.get(), dst.get(), 10, 10);
  EXPECT_EQ(maskOf(dst), box(8, 17, 5, 24));
}

TEST_F(ColumnProfileTest, ErosionIsCrossShapedAndLeavesEdgeRowsToTheRowPass) {
  // A full mask loses the columns outside 5 .. 24 only: rows outside the
  // column range keep the row-pass result.
  OwnedImage full(kSide, kSide, std::vector<uint8_t>(kSide * kSide, 255));
  OwnedImage eroded(kSide, kSide, 1);
  erodeMask(full.get(), eroded.get(), 10, 10);
  EXPECT_EQ(maskOf(eroded), box(5, 24, 0, kSide - 1));

  // A hole at (15, 15) clears its row window (columns 11 .. 20 of row 15)
  // and its column window (rows 11 .. 20 of column 15) only.
  auto holed = std::vector<uint8_t>(kSide * kSide, 255);
  holed[15 * kSide + 15] = 0;
  OwnedImage src(kSide, kSide, holed);
  erodeMask(src.get(), eroded.get(), 10, 10);
  auto expected = box(5, 24, 0, kSide - 1);
  for (int32_t x = 11; x <= 20; ++x) expected[static_cast<size_t>(15 * kSide + x)] = 0;
  for (int32_t y = 11; y <= 20; ++y) expected[static_cast<size_t>(y * kSide + 15)] = 0;
  EXPECT_EQ(maskOf(eroded), expected);
}

// Steps 1 to 7 literally, with the (separately tested) morphology.
int32_t modelVariation(const std::vector<uint8_t>& p, int32_t w, int32_t h) {
  const int32_t cw = w + 22, ch = h + 22;
  OwnedImage a(cw, ch, 1), d(cw, ch, 1), e1(cw, ch, 1), e2(cw, ch, 1);
  int64_t n = 0, sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = p[static_cast<size_t>(y * w + x)];
      if (v >= 41 && v <= 209) a.pixels<uint8_t>()[(y + 11) * cw + x + 11] = 255, ++n, sum += v;
    }
  dilateMask(a.get(), d.get(), 10, 10);
  erodeMask(d.get(), e1.get(), 10, 10);
  erodeMask(e1.get(), e2.get(), 10, 10);
  auto m = [&](int32_t x, int32_t y) { return e2.pixels<uint8_t>()[(y + 11) * cw + x + 11]; };
  const int64_t mean = sum / (n + 1);
  auto counts = [&](int32_t x) {
    int32_t s = 0;
    for (int32_t y = 0; y < h; ++y) s += m(x, y);
    return s % 256 != 0;
  };
  int32_t xFirst = 0, xLast = 0;
  for (int32_t x = 0; x < w; ++x)
    if (counts(x)) { xFirst = x; break; }
  for (int32_t x = w - 1; x >= 1; --x)
    if (counts(x)) { xLast = x; break; }
  std::vector<int64_t> col(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    int64_t s = 0;
    for (int32_t y = 0; y < h; ++y) s += m(x, y) ? p[static_cast<size_t>(y * w + x)] : mean;
    col[static_cast<size_t>(x)] = s / h;
  }
  if (!(xFirst < xLast - 1)) return 0;
  int64_t t = 0;
  for (int32_t i = xFirst; i <= xLast - 2; ++i) t += std::abs(col[static_cast<size_t>(i + 1)] - col[static_cast<size_t>(i)]);
  return static_cast<int32_t>(t * w / (xLast - xFirst + 1));
}

TEST_F(ColumnProfileTest, VariationMatchesTheLiteralModel) {
  std::vector<uint8_t> banded(80 * 80), partial(80 * 80, 255), even(80 * 80);
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      const size_t i = static_cast<size_t>(y * 80 + x);
      banded[i] = static_cast<uint8_t>(100 + ((x / 5) % 2) * 60 + (y % 7));
      even[i] = static_cast<uint8_t>(((x + y) / 4) % 2 ? 190 : 60);
      if (x > 30 && y < 60) partial[i] = static_cast<uint8_t>(90 + (x * 7 + y * 3) % 80);
    }
  }
  const std::vector<uint8_t> images[] = {banded, partial, even, quality_test::seededBytes(80 * 80, 31)};
  for (const auto& pixels : images) {
    OwnedImage image(80, 80, pixels);
    int32_t v = -1;
    ASSERT_TRUE(columnProfileVariation(image.get(), 80, 80, &v));
    EXPECT_EQ(v, modelVariation(pixels, 80, 80));
  }
  OwnedImage bandedImage(80, 80, banded), evenImage(80, 80, even);
  int32_t bandedV = 0, evenV = 0;
  ASSERT_TRUE(columnProfileVariation(bandedImage.get(), 80, 80, &bandedV));
  ASSERT_TRUE(columnProfileVariation(evenImage.get(), 80, 80, &evenV));
  // Diagonal ridges of period 8: every column holds 40 pixels of each level,
  // so all column means agree.
  EXPECT_EQ(evenV, 0);
  EXPECT_GT(bandedV, 500);
}

TEST_F(ColumnProfileTest, NoTextureSampleGivesZero) {
  // 40 and 210 lie just outside 41 .. 209: the mask stays empty.
  std::vector<uint8_t> p(80 * 80);
  for (size_t i = 0; i < p.size(); ++i) p[i] = i % 2 ? 40 : 210;
  OwnedImage image(80, 80, p);
  int32_t v = -1;
  ASSERT_TRUE(columnProfileVariation(image.get(), 80, 80, &v));
  EXPECT_EQ(v, 0);
}

TEST_F(ColumnProfileTest, EveryFailedAllocationGivesZeroAndLeaksNothing) {
  OwnedImage image(80, 80, quality_test::seededBytes(80 * 80, 32, 50, 200));
  for (int64_t k = 1; k <= 3; ++k) {
    test_allocator::failAllocation(k);
    int32_t v = -1;
    EXPECT_FALSE(columnProfileVariation(image.get(), 80, 80, &v));
    EXPECT_EQ(v, 0);
  }
}

}  // namespace
