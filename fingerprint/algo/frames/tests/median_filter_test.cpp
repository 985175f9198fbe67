// The 3 × 3 median of row medians against a direct reference built from
// std::nth_element, on random images of awkward sizes and value ranges.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "testing/heap_checked_test.h"
#include "frames/median_filter.h"

namespace {

int16_t referenceMedian3(int16_t a, int16_t b, int16_t c) {
  // nth_element with the middle iterator leaves the value of sorted rank 1 at index 1, compared as
  // signed 16-bit numbers. Equal values need no special case: (5, 1, 5) gives 5.
  std::array<int16_t, 3> v{a, b, c};
  std::nth_element(v.begin(), v.begin() + 1, v.end());
  return v[1];
}

std::vector<int16_t> referenceMedian(const std::vector<int16_t>& s, int32_t w, int32_t h) {
  // Starting from a copy of the source gives the border its expected values, because the loops
  // below write inner pixels only. At 3 × 3 that is the single pixel (1, 1).
  std::vector<int16_t> d = s;
  for (int32_t y = 1; y + 1 < h; ++y) {
    for (int32_t x = 1; x + 1 < w; ++x) {
      std::array<int16_t, 3> rows{};
      for (int32_t r = 0; r < 3; ++r) {
        // The rows are read from s and not from d, so a pixel already filtered never feeds the
        // median of its neighbours.
        const int16_t* line = &s[(y - 1 + r) * w];
        rows[r] = referenceMedian3(line[x - 1], line[x], line[x + 1]);
      }
      d[y * w + x] = referenceMedian3(rows[0], rows[1], rows[2]);
    }
  }
  return d;
}

AlgImage viewOf(std::vector<int16_t>& pixels, int32_t w, int32_t h) {
  AlgImage img;
  initImageHeader(&img, w, h, 2);
  // The view borrows the vector's memory, so the vector must outlive it and must not be resized
  // while the view is in use.
  img.data = pixels.data();
  return img;
}

class MedianFilterTest : public HeapCheckedTest {};

TEST_F(MedianFilterTest, MedianOfThreeIsTheMiddleValueInSignedOrder) {
  struct Case {
    int16_t a, b, c, median;
  };
  const Case cases[] = {
      {1, 2, 3, 2},      {1, 3, 2, 2},          {2, 1, 3, 2},       {2, 3, 1, 2},
      {3, 1, 2, 2},      {3, 2, 1, 2},          {5, 5, 1, 5},       {1, 5, 5, 5},
      {5, 1, 5, 5},      {7, 7, 7, 7},          {-1, 1, 0, 0},      {-32768, 32767, -1, -1},
      {-32768, -32768, 32767, -32768},          {32767, -5, 32767, 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(median3(c.a, c.b, c.c), c.median) << c.a << " " << c.b << " " << c.c;
}

TEST_F(MedianFilterTest, MatchesTheReferenceOnRandomImagesOfAwkwardSizes) {
  const int32_t sizes[][2] = {{3, 3}, {3, 11}, {11, 3}, {4, 4}, {5, 17}, {17, 5}, {31, 3}, {80, 80}};
  // Full range (signed order matters), a narrow range (many ties) and
  // 12-bit samples around zero.
  const int32_t ranges[][2] = {{-32768, 32767}, {0, 3}, {-2048, 2047}};
  std::mt19937 random(7);
  for (const auto& size : sizes) {
    for (const auto& range : ranges) {
      for (int32_t trial = 0; trial < 4; ++trial) {
        const int32_t w = size[0], h = size[1];
        std::uniform_int_distribution<int32_t> sample(range[0], range[1]);
        std::vector<int16_t> src(static_cast<size_t>(w * h));
        for (auto& v : src) v = static_cast<int16_t>(sample(random));
        // The fill value 0x5A5A is 23130, outside the two narrow ranges, so a pixel that the
        // filter leaves unwritten shows up in the comparison.
        std::vector<int16_t> out(src.size(), 0x5A5A);
        AlgImage in = viewOf(src, w, h);
        AlgImage dst = viewOf(out, w, h);
        // The snapshot lets the test check that filtering leaves its input unchanged.
        const std::vector<int16_t> before = src;
        median3x3(&in, &dst);
        EXPECT_EQ(out, referenceMedian(src, w, h)) << w << "x" << h << " range " << range[0];
        EXPECT_EQ(src, before);
      }
    }
  }
}

TEST_F(MedianFilterTest, BordersAreCopiedAndInnerPixelsFiltered) {
  // A single spike in a flat image disappears inside and stays on the border.
  const int32_t w = 6, h = 5;
  struct Case {
    int32_t x, y;
    int16_t expected;
  };
  // The first four spikes lie on the border and must survive as 900. The last two lie inside:
  // their row (10, 900, 10) has median 10, so the spike is gone before the column step.
  const Case cases[] = {{0, 0, 900}, {3, 0, 900}, {0, 2, 900}, {5, 4, 900}, {2, 2, 10}, {4, 3, 10}};
  for (const Case& c : cases) {
    std::vector<int16_t> src(w * h, 10);
    src[c.y * w + c.x] = 900;
    std::vector<int16_t> out(src.size(), 0);
    AlgImage in = viewOf(src, w, h);
    AlgImage dst = viewOf(out, w, h);
    median3x3(&in, &dst);
    EXPECT_EQ(out[c.y * w + c.x], c.expected) << c.x << "," << c.y;
  }
}

TEST_F(MedianFilterTest, IsTheMedianOfRowMediansNotOfAllNineSamples) {
  // Rows (1, 2, 9), (3, 4, 9), (5, 6, 9): row medians 2, 4, 6 give 4, while
  // the nine samples have median 5.
  std::vector<int16_t> src = {1, 2, 9, 3, 4, 9, 5, 6, 9};
  std::vector<int16_t> out(9, 0);
  AlgImage in = viewOf(src, 3, 3);
  AlgImage dst = viewOf(out, 3, 3);
  median3x3(&in, &dst);
  // Index 4 is the centre, the one pixel of a 3 × 3 image that is filtered.
  EXPECT_EQ(out[4], 4);
}

}  // namespace
