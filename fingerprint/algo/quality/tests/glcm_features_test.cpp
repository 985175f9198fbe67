// glcmFeatures against a literal model of the co-occurrence rules and the
// cases of its definition worked out by hand.
#include "quality/glcm_features.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/heap_checked_test.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

// The co-occurrence counts and removal cases as the definition lists them,
// one explicit pair of conditions per direction.
void modelGlcm(const std::vector<uint8_t>& p, int32_t w, int32_t h, int32_t direction, int32_t* energy,
               int32_t* balance) {
  int64_t g[8][8] = {};
  auto q = [&](int32_t x, int32_t y) { return p[static_cast<size_t>(y * w + x)] >> 5; };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t l = q(x, y);
      if (direction == 0) {
        if (x + 3 < w) ++g[l][q(x + 3, y)];
        if (x >= 3) ++g[l][q(x - 3, y)];
      } else if (direction == 1) {
        if (y + 3 < h) ++g[l][q(x, y + 3)];
        if (y >= 3) ++g[l][q(x, y - 3)];
      } else if (direction == 2) {
        if (x >= 3 && y + 3 < h) ++g[l][q(x - 3, y + 3)];
        if (x + 3 < w && y >= 3) ++g[l][q(x + 3, y - 3)];
      } else {
        if (x + 3 < w && y + 3 < h) ++g[l][q(x + 3, y + 3)];
        if (x >= 3 && y >= 3) ++g[l][q(x - 3, y - 3)];
      }
    }
  }
  int64_t total = 0, sq = 0, max1 = 0, max2 = 0;
  for (auto& row : g)
    for (int64_t v : row) total += v, sq += v * v;
  for (int32_t l = 0; l < 8; ++l) {
    if (g[l][l] > max1) max2 = max1, max1 = g[l][l];
    else if (g[l][l] > max2) max2 = g[l][l];
  }
  const int64_t g0 = g[0][0], g7 = g[7][7];
  int64_t b = *balance;
  if (g7 > g0 && 30 * g7 > total) b += (g7 - g0) * 65536 / total;
  if (max1 == g7 && g7 > 2 * g0) {
    sq -= g7 * g7;
  } else if (max1 == g0 && g0 > 2 * g7) {
    sq -= g0 * g0;
    if (sq < 0) sq = 0;
    b -= g0 * 65536 / total;
  } else if (3 * g0 < 2 * max1 && 3 * g7 < 2 * max1) {
    sq -= max1 * max1 + max2 * max2;
    b -= (max1 + max2) * 65536 / total;
  }
  *energy = static_cast<int32_t>(sq >> 8);
  *balance = static_cast<int32_t>(b);
}

class GlcmFeaturesTest : public HeapCheckedTest {};

TEST_F(GlcmFeaturesTest, MatchesTheLiteralModelInEveryDirection) {
  // Random bytes, a bright-heavy and a dark-heavy image, and ridges: the
  // three removal cases and the balance gain all occur among them.
  std::vector<std::vector<uint8_t>> images = {
      quality_test::seededBytes(80 * 80, 11), quality_test::seededBytes(80 * 80, 12, 160, 255),
      quality_test::seededBytes(80 * 80, 13, 0, 80), quality_test::seededBytes(80 * 80, 14, 60, 140)};
  std::vector<uint8_t> ridges(80 * 80);
  for (int32_t i = 0; i < 80 * 80; ++i) ridges[static_cast<size_t>(i)] = ((i % 80 + i / 80) / 4) % 2 ? 250 : 20;
  images.push_back(ridges);
  for (size_t n = 0; n < images.size(); ++n) {
    OwnedImage image(80, 80, images[n]);
    for (int32_t direction = 0; direction < 4; ++direction) {
      SCOPED_TRACE(testing::Message() << "image " << n << " direction " << direction);
      int32_t energy = -1, balance = 777;
      int32_t expectedEnergy = -1, expectedBalance = 777;
      ASSERT_TRUE(glcmFeatures(image.get(), direction, &energy, &balance));
      modelGlcm(images[n], 80, 80, direction, &expectedEnergy, &expectedBalance);
      EXPECT_EQ(energy, expectedEnergy);
      EXPECT_EQ(balance, expectedBalance);
    }
  }
}

TEST_F(GlcmFeaturesTest, CasesOfTheDefinitionByHand) {
  std::vector<uint8_t> stripes(80 * 80);
  for (int32_t i = 0; i < 80 * 80; ++i) stripes[static_cast<size_t>(i)] = (i % 80 / 3) % 2 ? 255 : 0;
  // Horizontal pairs of the stripes: pixels 3 apart always differ, so only
  // (0, 7) and (7, 0) are counted: 2 × 77 × 80 pairs split by level,
  // max1 = max2 = 0, no removal, balance unchanged.
  int64_t dark = 0;
  for (int32_t x = 0; x < 80; ++x) {
    if ((x / 3) % 2 == 0) dark += (x + 3 < 80) + (x >= 3);
  }
  const int64_t g07 = dark * 80;  // every dark pixel's partners are bright
  const int32_t stripesEnergy = static_cast<int32_t>((2 * g07 * g07) >> 8);
  struct Case {
    const char* what;
    std::vector<uint8_t> pixels;
    int32_t direction;
    int32_t energy;
    int32_t balance;  // from 0
  };
  const Case cases[] = {
      // Every pair (7, 7): balance + 65536, g7 is the top peak, energy 0.
      {"uniform bright", std::vector<uint8_t>(80 * 80, 224), 0, 0, 65536},
      // Every pair (0, 0): balance − 65536, energy 0.
      {"uniform dark", std::vector<uint8_t>(80 * 80, 31), 1, 0, -65536},
      // Every pair (3, 3): neither g0 nor g7, the third case drops the peak
      // and subtracts its share.
      {"uniform grey", std::vector<uint8_t>(80 * 80, 100), 3, 0, -65536},
      {"two-level stripes", stripes, 0, stripesEnergy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedImage image(80, 80, c.pixels);
    int32_t energy = -1, balance = 0;
    ASSERT_TRUE(glcmFeatures(image.get(), c.direction, &energy, &balance));
    EXPECT_EQ(energy, c.energy);
    EXPECT_EQ(balance, c.balance);
  }
}

TEST_F(GlcmFeaturesTest, WithoutItsWorkingImageNothingIsWritten) {
  OwnedImage image(80, 80, std::vector<uint8_t>(80 * 80, 224));
  int32_t energy = 5, balance = 6;
  test_allocator::failAllocation(1);
  EXPECT_FALSE(glcmFeatures(image.get(), 0, &energy, &balance));
  EXPECT_EQ(energy, 5);
  EXPECT_EQ(balance, 6);
}

}  // namespace
