// Pyramid building blocks: format conversion, doubling, decimation, the base
// image, octave sizes and the sharpened images.
#include <cstdint>
#include <vector>

#include "testing/heap_checked_test.h"
#include "features/pyramid.h"

namespace {

// Adds nothing to HeapCheckedTest, so each test in this group runs with that base's setup and
// teardown.
class PyramidTest : public HeapCheckedTest {};

// Views the pixel block as 16-bit samples, so it suits only images created with a sample size of
// 2. Callers index it as y × width + x, which relies on rows being packed without padding.
uint16_t* samples(AlgImage* img) { return static_cast<uint16_t*>(img->data); }

TEST_F(PyramidTest, ConvertsBetweenEightBitAndQ8) {
  AlgImage* u8 = createImage(3, 2, 1);
  AlgImage* q8 = createImage(3, 2, 2);
  // Both ends of the range and the two values around the middle; the largest, 255 × 256 = 65280,
  // still fits 16 bits.
  const uint8_t values[6] = {0, 1, 127, 128, 200, 255};
  for (int i = 0; i < 6; ++i) static_cast<uint8_t*>(u8->data)[i] = values[i];
  u8ToQ8(u8, q8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(samples(q8)[i], values[i] * 256);
  // The sample becomes 32767, just below 128 in Q8; a rounding conversion would return 128 and
  // fail the check against 127.
  samples(q8)[2] = 127 * 256 + 255;  // the fraction is dropped
  q8ToU8(q8, u8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<uint8_t*>(u8->data)[i], values[i]);
  releaseImage(u8);
  releaseImage(q8);
}

TEST_F(PyramidTest, DoublingCopiesTheOuterSamplesAndBlendsSixToTwo) {
  AlgImage* src = createImage(3, 2, 2);
  const uint16_t values[6] = {100, 200, 1000, 300, 700, 5000};
  for (int i = 0; i < 6; ++i) samples(src)[i] = values[i];
  // The destination is exactly twice the source in both directions. Each axis has weights summing
  // to 8, so a sample on a copied row or column uses 6 × 8 = 48 and 2 × 8 = 16 out of 64.
  AlgImage* dst = createImage(6, 4, 2);
  resize2x(src, dst);
  const uint16_t* d = samples(dst);
  // Row 0 copies source row 0; columns 1 and 2 blend 6:2 and 2:6, rounded.
  EXPECT_EQ(d[0], 100);
  // With the numbers filled in: (4800 + 3200 + 32) >> 6 = 125, where the 32 is half of the divisor
  // 64.
  EXPECT_EQ(d[1], (48 * 100 + 16 * 200 + 32) >> 6);
  EXPECT_EQ(d[2], (16 * 100 + 48 * 200 + 32) >> 6);
  EXPECT_EQ(d[5], 1000);
  // The last row copies source row 1.
  EXPECT_EQ(d[3 * 6 + 0], 300);
  EXPECT_EQ(d[3 * 6 + 5], 5000);
  // Row 1 blends rows 0 and 1 6:2 in the first column.
  EXPECT_EQ(d[1 * 6 + 0], (48 * 100 + 16 * 300 + 32) >> 6);
  releaseImage(src);
  releaseImage(dst);
}

TEST_F(PyramidTest, DecimationTakesEvenSamplesAndSkipsTinySources) {
  AlgImage* src = createImage(5, 4, 2);
  for (int i = 0; i < 20; ++i) samples(src)[i] = static_cast<uint16_t>(i);
  // Half of 5 rounds down to 2, so column 4 is dropped although its index is even. The samples
  // kept lie at 0, 2, 2 × 5 = 10 and 12.
  AlgImage* dst = createImage(2, 2, 2);
  decimate2(src, dst);
  EXPECT_EQ(samples(dst)[0], 0);
  EXPECT_EQ(samples(dst)[1], 2);
  EXPECT_EQ(samples(dst)[2], 10);
  EXPECT_EQ(samples(dst)[3], 12);
  initImageHeader(src, 1, 4, 2);
  // A marker value: a source one column wide has no half-size image, and the destination must stay
  // as it was.
  samples(dst)[0] = 77;
  decimate2(src, dst);
  EXPECT_EQ(samples(dst)[0], 77);
  releaseImage(src);
  releaseImage(dst);
}

TEST_F(PyramidTest, ConstantInputGivesADarkenedConstantBase) {
  AlgImage* input = createImage(80, 80, 1);
  for (int i = 0; i < 6400; ++i) static_cast<uint8_t*>(input->data)[i] = 100;
  AlgImage* base = buildBaseImage(input);
  ASSERT_NE(base, nullptr);
  // The base is twice the input size, and doubling a constant keeps it exact: (64 × 25600 + 32) >>
  // 6 = 25600. The darkening therefore comes from the smoothing alone.
  EXPECT_EQ(base->width, 160);
  EXPECT_EQ(base->height, 160);
  // Kernel 0 sums to 65533: 25600 → 25598 → 25596.
  for (int i = 0; i < base->width * base->height; ++i) ASSERT_EQ(samples(base)[i], 25596) << i;
  releaseImage(base);
  releaseImage(input);
  input = createImage(8, 8, 1);
  for (int k = 1; k <= 3; ++k) {
    test_allocator::failAllocation(2 * k);  // the data block of each of the three images
    EXPECT_EQ(buildBaseImage(input), nullptr) << k;
  }
  releaseImage(input);
}

TEST_F(PyramidTest, OctavesHalveFromLevelThreeAndSharpenedImagesFollowTheLevels) {
  AlgImage* input = createImage(80, 80, 1);
  // A varied pattern, so that neighbouring blur levels differ and the sharpened images are not
  // just copies of them.
  for (int i = 0; i < 6400; ++i) static_cast<uint8_t*>(input->data)[i] = static_cast<uint8_t>((i * 37) % 251);
  AlgImage* base = buildBaseImage(input);
  AlgImage* levels[kPyramidLevels];
  AlgImage* sharpened[kPyramidLevels];
  for (int i = 0; i < kPyramidLevels; ++i) {
    // The images are allocated once for the largest octave. Later octaves reuse the same blocks
    // with smaller headers, which is why width, height and step are checked in each round.
    levels[i] = createImage(80, 80, 2);
    sharpened[i] = createImage(80, 80, 4);
  }
  // Runs once and before the first snapshot, because level 0 of the first octave is taken from the
  // blurred base.
  blurFirstLevel(base);
  const int32_t sides[kPyramidOctaves] = {80, 40, 20, 10};
  bool sawNegative = false;
  for (int o = 0; o < kPyramidOctaves; ++o) {
    // The expected level 0 is saved before buildOctave runs, so the comparison does not depend on
    // what that call leaves in base.
    const std::vector<uint16_t> halvedBase = [&] {
      std::vector<uint16_t> v;
      for (int y = 0; y < base->height / 2; ++y)
        for (int x = 0; x < base->width / 2; ++x) v.push_back(samples(base)[2 * y * base->width + 2 * x]);
      return v;
    }();
    buildOctave(base, levels);
    for (int i = 0; i < kPyramidLevels; ++i) {
      EXPECT_EQ(levels[i]->width, sides[o]);
      EXPECT_EQ(levels[i]->height, sides[o]);
    }
    EXPECT_EQ(std::vector<uint16_t>(samples(levels[0]), samples(levels[0]) + sides[o] * sides[o]), halvedBase);
    // Level 3 becomes the next octave's base and brings its own size along: 160 gives levels of
    // 80, the copied 80 gives 40, and so on down to 10.
    copyImage(levels[3], base);
    buildSharpenedLevels(levels, sharpened);
    for (int k = 0; k < kPyramidLevels; ++k) {
      ASSERT_EQ(sharpened[k]->width, sides[o]);
      ASSERT_EQ(sharpened[k]->step, 4 * sides[o]);
      const auto* out = static_cast<const int32_t*>(sharpened[k]->data);
      for (int i = 0; i < sides[o] * sides[o]; ++i) {
        // The weights 10 and −9 sum to 1, so flat areas keep their value. Where the previous level
        // is 1000 and this one 1200, the result is 10000 − 10800 = −800, hence the signed 32-bit
        // samples.
        const int32_t expected =
            k == 0 ? samples(levels[0])[i] : 10 * samples(levels[k - 1])[i] - 9 * samples(levels[k])[i];
        ASSERT_EQ(out[i], expected) << o << " " << k << " " << i;
        sawNegative = sawNegative || out[i] < 0;
      }
    }
  }
  // Guards the test itself: without a negative sample the signed case would go unexercised.
  EXPECT_TRUE(sawNegative);
  for (int i = 0; i < kPyramidLevels; ++i) {
    releaseImage(levels[i]);
    releaseImage(sharpened[i]);
  }
  releaseImage(base);
  releaseImage(input);
}

}  // namespace
