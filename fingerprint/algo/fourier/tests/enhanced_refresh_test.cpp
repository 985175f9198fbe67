// The refresh test of the enhanced image: square morphology against a
// brute-force model and its border bands, the textured-area banding measure
// and the correlations on worked images, the decision at every boundary of
// its thresholds, and failed allocations.
#include "fourier/enhanced_refresh.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "testing/heap_checked_test.h"
#include "frame_geometry.h"
#include "core/square_morphology.h"

namespace {

using Pixels = std::vector<uint8_t>;
constexpr int32_t kSide = kFrameWidth;

// Brute force: a window sample outside the image is 0.
Pixels modelMorphology(bool erode, const Pixels& src, int32_t k, int32_t iterations, int32_t rows,
                       int32_t cols) {
  Pixels cur = src;
  for (int32_t it = 0; it < iterations; ++it) {
    Pixels next(cur.size());
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        bool anyZero = false;
        bool anyFull = false;
        for (int32_t wy = y - k / 2; wy <= y + k / 2 - 1; ++wy) {
          for (int32_t wx = x - k / 2; wx <= x + k / 2 - 1; ++wx) {
            const bool inside = wy >= 0 && wy < rows && wx >= 0 && wx < cols;
            const uint8_t v = inside ? cur[wy * cols + wx] : 0;
            anyZero |= v == 0;
            anyFull |= v == 255;
          }
        }
        const uint8_t p = cur[y * cols + x];
        next[y * cols + x] = erode ? (p == 255 && !anyZero ? 255 : 0) : (p == 255 || anyFull ? 255 : 0);
      }
    }
    cur = next;
  }
  return cur;
}

Pixels frame(const std::function<uint8_t(int32_t x, int32_t y)>& pixel) {
  Pixels p(kSide * kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) p[y * kSide + x] = pixel(x, y);
  }
  return p;
}

// Rows of the frame alternate between two levels: horizontal banding.
Pixels bandedRows(uint8_t even, uint8_t odd) {
  return frame([=](int32_t, int32_t y) { return y % 2 == 0 ? even : odd; });
}

Pixels transposed(const Pixels& p) {
  return frame([&](int32_t x, int32_t y) { return p[x * kSide + y]; });
}

// The banding measure written out from its definition, on the brute-force
// morphology.
int32_t modelStripe(const Pixels& image, int32_t w, int32_t h) {
  const int32_t cw = w + 22;
  const int32_t ch = h + 22;
  Pixels canvas(cw * ch, 0);
  int64_t sum = 0;
  int64_t count = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = image[y * w + x];
      if (v < 41 || v > 209) continue;
      canvas[(y + 11) * cw + x + 11] = 255;
      sum += v;
      ++count;
    }
  }
  canvas = modelMorphology(false, canvas, 10, 1, ch, cw);
  canvas = modelMorphology(true, canvas, 10, 2, ch, cw);
  auto masked = [&](int32_t y, int32_t x) { return canvas[(y + 11) * cw + x + 11] != 0; };
  const int64_t fill = sum / (count + 1);
  std::vector<int32_t> columnsWithMask;
  std::vector<int64_t> mean(w);
  for (int32_t x = 0; x < w; ++x) {
    int64_t column = 0;
    bool any = false;
    for (int32_t y = 0; y < h; ++y) {
      column += masked(y, x) ? image[y * w + x] : fill;
      any |= masked(y, x);
    }
    mean[x] = column * 256 / h;
    if (any) columnsWithMask.push_back(x);
  }
  const int32_t left = columnsWithMask.empty() ? 0 : columnsWithMask.front();
  const int32_t last = columnsWithMask.empty() || columnsWithMask.back() < 1 ? -1 : columnsWithMask.back();
  if (left >= last - 1) return 0;
  int64_t total = 0;
  for (int32_t c = left; c + 1 <= last - 1; ++c) total += std::llabs(mean[c + 1] - mean[c]);
  return static_cast<int32_t>((total * w / (last - left + 1)) >> 8);
}

class EnhancedRefreshTest : public HeapCheckedTest {};

TEST_F(EnhancedRefreshTest, MorphologyMatchesTheBruteForceModel) {
  struct Case {
    int32_t rows;
    int32_t cols;
    int32_t k;
    int32_t iterations;
    int32_t density;  // percent of 255 samples
  };
  const Case cases[] = {{30, 40, 10, 1, 3},  {30, 40, 10, 2, 90}, {17, 23, 4, 3, 50},
                        {102, 102, 10, 1, 2}, {102, 102, 10, 2, 97}, {9, 11, 3, 2, 60}};
  std::mt19937 rng(1166);
  for (const Case& c : cases) {
    std::uniform_int_distribution<int32_t> d(0, 99);
    Pixels src(c.rows * c.cols);
    for (auto& v : src) v = d(rng) < c.density ? 255 : 0;
    for (const bool erode : {true, false}) {
      const Pixels expected = modelMorphology(erode, src, c.k, c.iterations, c.rows, c.cols);
      Pixels dst(src.size(), 7);
      (erode ? erodeSquare : dilateSquare)(src.data(), dst.data(), c.k, c.iterations, c.rows, c.cols);
      EXPECT_EQ(dst, expected) << (erode ? "erode " : "dilate ") << c.rows << " × " << c.cols << " k " << c.k;
      Pixels inPlace = src;
      (erode ? erodeSquare : dilateSquare)(inPlace.data(), inPlace.data(), c.k, c.iterations, c.rows, c.cols);
      EXPECT_EQ(inPlace, expected) << "in place";
    }
  }
}

// Bands of rows/columns [first, last] that stay set.
TEST_F(EnhancedRefreshTest, MorphologyBordersAndWindowOffsets) {
  struct Case {
    const char* name;
    bool erode;
    int32_t iterations;
    Pixels src;  // 30 × 30
    int32_t first;
    int32_t last;
  };
  Pixels solid(30 * 30, 255);
  Pixels dot(30 * 30, 0);
  dot[10 * 30 + 10] = 255;
  const Case cases[] = {
      // The zero border eats 5 on the top and left, 4 on the bottom and right.
      {"solid eroded once", true, 1, solid, 5, 25},
      {"solid eroded twice", true, 2, solid, 10, 21},
      // A dot spreads 4 up/left (it is at offset +4 of those windows) and 5 down/right.
      {"dot dilated once", false, 1, dot, 6, 15},
      {"dot dilated twice", false, 2, dot, 2, 20},
  };
  for (const Case& c : cases) {
    Pixels dst(30 * 30);
    (c.erode ? erodeSquare : dilateSquare)(c.src.data(), dst.data(), 10, c.iterations, 30, 30);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 30; ++x) {
        const bool set = y >= c.first && y <= c.last && x >= c.first && x <= c.last;
        ASSERT_EQ(dst[y * 30 + x], set ? 255 : 0) << c.name << " at " << y << ", " << x;
      }
    }
  }
}

TEST_F(EnhancedRefreshTest, MorphologyOfOtherLevelsAndWithoutIterations) {
  const Pixels src = {255, 100, 0, 255, 255, 1, 255, 255, 255};
  struct Case {
    bool erode;
    int32_t iterations;
    Pixels expected;
  };
  const Case cases[] = {
      {true, 0, src},
      {false, -1, src},
      // k = 2: the window is the pixel and its upper-left neighbours; only
      // 0 breaks an erosion, only 255 spreads in a dilation.
      {true, 1, {0, 0, 0, 0, 255, 0, 0, 255, 255}},
      {false, 1, {255, 255, 0, 255, 255, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    Pixels dst(9, 9);
    (c.erode ? erodeSquare : dilateSquare)(src.data(), dst.data(), 2, c.iterations, 3, 3);
    EXPECT_EQ(dst, c.expected) << (c.erode ? "erode " : "dilate ") << c.iterations;
  }
}

TEST_F(EnhancedRefreshTest, MorphologyWithoutMemoryLeavesTheCopy) {
  Pixels solid(20 * 20, 255);
  for (int64_t k = 1; k <= 2; ++k) {
    test_allocator::failAllocation(k);
    Pixels dst(solid.size(), 0);
    EXPECT_FALSE(squareMorphology(SquareMorphology::kErode, solid.data(), dst.data(), 10, 1, 20, 20));
    EXPECT_EQ(dst, solid);
  }
  test_allocator::failAllocation(0);
}

// Worked banding values of 80 × 80 frames. A fully textured frame closes to
// the mask rows and columns 6 .. 76 (the 11-pixel canvas border is not
// enough to keep the image edge), so left = 6, last = 76, and the pairs
// 6 .. 74 are summed over a divisor of 71.
// Columns alternating 100/140: fill = 768000 / 6401 = 119; column means
// (71·v + 9·119)·256 / 80 = 26147 and 35235; 69 jumps of 9088, × 80 / 71,
// >> 8 = 2760. Columns of 100/120 give 1380. One column of 200 at 75 (fill
// 101): the single jump 74 → 75 of 22720 gives 100; at column 76 (the last
// masked one) its jump is not summed.
TEST_F(EnhancedRefreshTest, StripeMeasureOfWorkedFrames) {
  struct Case {
    const char* name;
    Pixels image;
    int32_t expected;
  };
  const Case cases[] = {
      {"no texture, dark", Pixels(kSide * kSide, 40), 0},
      {"no texture, bright", Pixels(kSide * kSide, 210), 0},
      {"no texture, alternating", frame([](int32_t x, int32_t y) -> uint8_t { return (x + y) % 2 ? 40 : 210; }), 0},
      {"flat texture", Pixels(kSide * kSide, 150), 0},
      {"columns 100/140", transposed(bandedRows(100, 140)), 2760},
      {"columns 100/120", transposed(bandedRows(100, 120)), 1380},
      {"rows 100/140 do not band the columns", bandedRows(100, 140), 0},
      {"one column at 75", frame([](int32_t x, int32_t) -> uint8_t { return x == 75 ? 200 : 100; }), 100},
      {"one column at the last masked", frame([](int32_t x, int32_t) -> uint8_t { return x == 76 ? 200 : 100; }), 0},
      {"a lone texture sample closes to nothing", frame([](int32_t x, int32_t y) -> uint8_t { return x == 40 && y == 40 ? 100 : 0; }), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stripeMeasure(c.image.data(), kSide, kSide), c.expected) << c.name;
}

// Frames whose textured area is not a rectangle, so that columns hold
// different numbers of masked samples and the fill value enters the jumps.
TEST_F(EnhancedRefreshTest, StripeMeasureMatchesItsDefinitionOnShapedTexture) {
  std::mt19937 rng(61);
  std::uniform_int_distribution<int32_t> level(0, 255);
  struct Case {
    const char* name;
    std::function<uint8_t(int32_t x, int32_t y)> pixel;
  };
  const Case cases[] = {
      {"triangle", [](int32_t x, int32_t y) -> uint8_t { return y < x ? static_cast<uint8_t>(60 + (x % 3) * 40) : 10; }},
      {"disc", [](int32_t x, int32_t y) -> uint8_t {
         return (x - 40) * (x - 40) + (y - 35) * (y - 35) < 900 ? static_cast<uint8_t>(100 + (y % 4) * 20 + (x % 2) * 30) : 230;
       }},
      {"noise", [&](int32_t, int32_t) { return static_cast<uint8_t>(level(rng)); }},
      {"two blocks", [](int32_t x, int32_t y) -> uint8_t {
         return (x < 30 && y < 50) || (x > 45 && y > 20) ? static_cast<uint8_t>(120 + 50 * (x % 2)) : 0;
       }},
  };
  for (const Case& c : cases) {
    const Pixels image = frame(c.pixel);
    const int32_t expected = modelStripe(image, kSide, kSide);
    EXPECT_EQ(stripeMeasure(image.data(), kSide, kSide), expected) << c.name;
  }
  const Pixels banded = transposed(bandedRows(100, 140));
  EXPECT_EQ(modelStripe(banded, kSide, kSide), 2760) << "the model agrees with the worked frame";
}

// Texture is 41 .. 209 inclusive: a block at those levels keeps a mask (the
// masked copies agree: 256), one at 40 or 210 leaves both images grey (0).
TEST_F(EnhancedRefreshTest, TextureLevelsAreInclusive) {
  struct Case {
    uint8_t level;
    int32_t expected;
  };
  const Case cases[] = {{40, 0}, {41, 256}, {209, 256}, {210, 0}};
  for (const Case& c : cases) {
    const Pixels block = frame([&](int32_t x, int32_t y) -> uint8_t { return x >= 20 && x < 50 && y >= 20 && y < 50 ? c.level : 0; });
    EXPECT_EQ(maskedCorrelation(block.data(), block.data(), kSide, kSide), c.expected) << int32_t{c.level};
  }
}

TEST_F(EnhancedRefreshTest, NormCrossCorrOfWorkedImages) {
  struct Case {
    const char* name;
    Pixels x;
    Pixels y;
    int32_t w;
    int32_t h;
    int32_t expected;
  };
  const Case cases[] = {
      {"gain and offset", {1, 2, 3, 4}, {2, 4, 6, 8}, 2, 2, 256},
      // Integer means 0 and 0: Sxx 1, Syy 2, Sxy 1, d = isqrt64(2) = 1.
      {"integer means", {0, 0, 0, 1}, {0, 0, 1, 1}, 2, 2, 256},
      {"reversed", {10, 20, 30, 40, 50, 60}, {60, 50, 40, 30, 20, 10}, 3, 2, -256},
      {"constant gives d = 0", {7, 7, 7, 7}, {1, 5, 9, 2}, 2, 2, 0},
      // Means 1 and 1: dx = −1, 0, 1, 0; dy = 2, −1, −1, 0: Sxy −3, Sxx 2,
      // Syy 6, d = isqrt64(12) = 3.
      {"truncating division", {0, 1, 2, 1}, {3, 0, 0, 1}, 2, 2, -256},
      // dy = 1, −1, 0, 0: Sxy −1, Syy 2, d = 2 → −128.
      {"half", {0, 1, 2, 1}, {2, 0, 1, 1}, 2, 2, -128},
  };
  for (const Case& c : cases) {
    int32_t out = 12345;
    normCrossCorr(c.x.data(), c.y.data(), &out, c.w, c.h);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST_F(EnhancedRefreshTest, MaskedCorrelationInsideTheTexturedArea) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> d(41, 209);
  const Pixels texture = frame([&](int32_t, int32_t) { return static_cast<uint8_t>(d(rng)); });
  // Outside the closed mask (the outer 6 rows and columns) b may differ.
  Pixels edited = texture;
  for (int32_t i = 0; i < kSide; ++i) {
    edited[i] = 0;
    edited[i * kSide] = 255;
  }
  Pixels inverted = texture;
  for (int32_t i = 6 * kSide; i < 77 * kSide; ++i) inverted[i] = static_cast<uint8_t>(250 - inverted[i]);
  struct Case {
    const char* name;
    const Pixels* a;
    const Pixels* b;
    int32_t expected;
  };
  const Pixels blank(kSide * kSide, 0);
  const Case cases[] = {
      {"identical", &texture, &texture, 256},
      {"differing only outside the mask", &texture, &edited, 256},
      {"no texture: both all grey", &blank, &texture, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(maskedCorrelation(c.a->data(), c.b->data(), kSide, kSide), c.expected) << c.name;
  EXPECT_LT(maskedCorrelation(texture.data(), inverted.data(), kSide, kSide), -200);
}

TEST_F(EnhancedRefreshTest, DecisionAtItsBoundaries) {
  struct Case {
    int32_t s1;
    int32_t s2;
    int32_t c;
    int32_t t;
    bool replace;
  };
  // T = 700: below 2000 the limit is 143500 >> 8 = 560; on the ramp
  // (143500 + 700·(s1 − 2000)·179 / 2000) >> 8: 560 at 2000, 805 at 3000,
  // 1049 at 3999.
  const Case cases[] = {
      {699, 0, 0, 700, false},       {700, 559, 249, 700, true},   {700, 560, 249, 700, false},
      {1999, 559, 249, 700, true},   {1999, 559, 250, 700, false}, {1999, 0, 256, 700, false},
      {2000, 559, 256, 700, true},   {2000, 560, 0, 700, false},   {3000, 804, 256, 700, true},
      {3000, 805, 0, 700, false},    {3999, 1048, 256, 700, true}, {3999, 1049, 0, 700, false},
      {4000, 100000, 256, 700, true}, {4500, 0, 0, 5000, false},   {4999, 100000, 256, 5000, false},
      {5000, 100000, 256, 5000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refreshReplaces(c.s1, c.s2, c.c, c.t), c.replace)
        << "s1 " << c.s1 << " s2 " << c.s2 << " c " << c.c << " T " << c.t;
  }
}

// End to end on frames whose measures are worked above: the frame's rows
// are the columns the measure sees.
TEST_F(EnhancedRefreshTest, RefreshOfWorkedFrames) {
  const Pixels strong = bandedRows(100, 140);  // s1 = 2760
  const Pixels mild = bandedRows(100, 120);    // s1 = 1380
  const Pixels flat(kSide * kSide, 110);       // s2 = 0
  const Pixels blank(kSide * kSide, 20);
  const Pixels strongColumns = transposed(strong);
  const int32_t mildCorrelation = maskedCorrelation(transposed(mild).data(), transposed(flat).data(), kSide, kSide);
  ASSERT_LE(mildCorrelation, 249);
  struct Case {
    const char* name;
    const Pixels* enhanced;
    const Pixels* candidate;
    int32_t t;
    bool replace;
  };
  const Case cases[] = {
      {"no texture keeps", &blank, &flat, 700, false},
      {"ramp replaces", &strong, &flat, 700, true},
      {"s1 = T replaces", &strong, &flat, 2760, true},
      {"s1 = T − 1 keeps", &strong, &flat, 2761, false},
      {"below 2000 with low correlation replaces", &mild, &flat, 700, true},
      {"candidate banded as much keeps", &mild, &mild, 700, false},
      {"columns banded in the frame are not seen", &strongColumns, &flat, 1, false},
  };
  for (const Case& c : cases) {
    Pixels enhanced = *c.enhanced;
    int32_t changed = 0;
    EXPECT_TRUE(refreshEnhanced(enhanced.data(), c.candidate->data(), c.t, &changed)) << c.name;
    EXPECT_EQ(enhanced, c.replace ? *c.candidate : *c.enhanced) << c.name;
    EXPECT_EQ(changed, c.replace ? 2 : 0) << c.name;
  }
}

TEST_F(EnhancedRefreshTest, FailedAllocationsKeepEnhancedAndLeakNothing) {
  const Pixels strong = bandedRows(100, 140);
  const Pixels flat(kSide * kSide, 110);
  test_allocator::reset();
  {
    Pixels enhanced = strong;
    int32_t changed = 0;
    ASSERT_TRUE(refreshEnhanced(enhanced.data(), flat.data(), 700, &changed));
    ASSERT_EQ(changed, 2);
  }
  const int64_t allocations = test_allocator::stats().allocations;
  const int64_t blocksBefore = test_allocator::stats().liveBlocks;
  for (int64_t k = 1; k <= allocations; ++k) {
    test_allocator::failAllocation(k);
    Pixels enhanced = strong;
    int32_t changed = 0;
    EXPECT_FALSE(refreshEnhanced(enhanced.data(), flat.data(), 700, &changed)) << "allocation " << k;
    EXPECT_EQ(enhanced, strong) << "allocation " << k;
    EXPECT_EQ(changed, 0) << "allocation " << k;
    EXPECT_EQ(test_allocator::stats().liveBlocks, blocksBefore) << "allocation " << k;
  }
  test_allocator::failAllocation(0);
  for (int64_t k = 1; k <= 4; ++k) {
    test_allocator::failAllocation(k);
    EXPECT_EQ(stripeMeasure(transposed(strong).data(), kSide, kSide), 0) << "allocation " << k;
    test_allocator::failAllocation(k);
    EXPECT_EQ(maskedCorrelation(strong.data(), strong.data(), kSide, kSide), 0) << "allocation " << k;
  }
  test_allocator::failAllocation(0);
}

}  // namespace
