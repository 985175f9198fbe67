// u8ToQ8ByColumn and foregroundShare against a literal model of the share.
#include "quality/foreground_share.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testing/heap_checked_test.h"
#include "quality/sobel_gradient.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

class ForegroundShareTest : public HeapCheckedTest {};

TEST_F(ForegroundShareTest, ColumnConversionTakesTheWidthAsAByte) {
  // 260 & 255 = 4: four columns with a row step of 4 are converted, the rest
  // of the destination keeps its bytes.
  std::vector<uint8_t> src(260 * 2);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
  OwnedImage in(260, 2, src);
  OwnedImage out(260, 2, 2);
  u8ToQ8ByColumn(in.get(), out.get());
  const uint16_t* o = out.pixels<uint16_t>();
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(o[i], (i + 1) * 256) << i;
  EXPECT_EQ(o[8], 0);

  OwnedImage small(80, 80, quality_test::seededBytes(80 * 80, 51));
  OwnedImage q8(80, 80, 2);
  u8ToQ8ByColumn(small.get(), q8.get());
  for (int32_t i = 0; i < 80 * 80; ++i) ASSERT_EQ(q8.pixels<uint16_t>()[i], small.pixels<uint8_t>()[i] * 256);
}

// The share read literally: model filters, the (hand-tested) Sobel step.
int32_t modelShare(const std::vector<uint8_t>& p) {
  std::vector<uint16_t> t(p.size());
  for (size_t i = 0; i < p.size(); ++i) t[i] = static_cast<uint16_t>(p[i] * 256);
  t = quality_test::modelSmooth5Tap(t, 80, 80);
  std::vector<uint8_t> g(p.size());
  for (size_t i = 0; i < p.size(); ++i) g[i] = static_cast<uint8_t>(t[i] >> 8);
  OwnedImage grey(80, 80, g);
  OwnedImage gx(80, 80, 4), gy(80, 80, 4);
  gradientXY(grey.get(), gx.get(), kGradientAlongX);
  gradientXY(grey.get(), gy.get(), kGradientAlongY);
  std::vector<int32_t> e(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    e[i] = ((std::abs(gy.pixels<int32_t>()[i]) >> 1) + (std::abs(gx.pixels<int32_t>()[i]) >> 1)) * 256;
  }
  e = quality_test::modelTableSmooth(e, 80, 80);
  int64_t n = 0;
  for (int32_t v : e) n += v >= 30721;
  return static_cast<int32_t>(n * 65536 / 6400);
}

TEST_F(ForegroundShareTest, MatchesTheLiteralModel) {
  // Strong ridges of period 8 everywhere (every pixel strong), the same on
  // half the image, faint ridges, noise (smoothed to weak gradients) and a
  // uniform image (no gradient at all).
  std::vector<uint8_t> ridges(80 * 80), half(80 * 80, 230), faint(80 * 80);
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      const size_t i = static_cast<size_t>(y * 80 + x);
      ridges[i] = ((x + y) / 4) % 2 ? 200 : 70;
      if (x < 40) half[i] = ridges[i];
      faint[i] = static_cast<uint8_t>(120 + (x / 4) % 2 * 12);
    }
  }
  struct Case { std::vector<uint8_t> pixels; int32_t least, most; };
  const Case cases[] = {{ridges, 65536, 65536}, {half, 16384, 49152}, {faint, 0, 0},
                        {quality_test::seededBytes(80 * 80, 52), 0, 65536}, {std::vector<uint8_t>(80 * 80, 90), 0, 0}};
  for (const Case& c : cases) {
    OwnedImage image(80, 80, c.pixels);
    int32_t share = -1;
    ASSERT_TRUE(foregroundShare(image.get(), &share));
    EXPECT_EQ(share, modelShare(c.pixels));
    EXPECT_GE(share, c.least);
    EXPECT_LE(share, c.most);
  }
}

TEST_F(ForegroundShareTest, EveryFailedAllocationGivesZeroAndLeaksNothing) {
  OwnedImage image(80, 80, quality_test::seededBytes(80 * 80, 53));
  for (int64_t k = 1;; ++k) {
    test_allocator::reset();
    test_allocator::failAllocation(k);
    int32_t share = -1;
    const bool ok = foregroundShare(image.get(), &share);
    if (test_allocator::stats().allocations < k) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(share, 0) << k;
  }
}

}  // namespace
