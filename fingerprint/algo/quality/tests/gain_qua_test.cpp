// GainQua: refused arguments, the verdict order at its thresholds, the
// share left by computeQuality being replaced, and every allocation failed
// in turn.
#include <gtest/gtest.h>

#include <vector>

#include "alg_api.h"
#include "fourier/fourier_measures.h"
#include "testing/heap_checked_test.h"
#include "quality/quality_verdict.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

// Runs GainQua from its argument checks to its out-of-memory exits and holds each exit to its own
// rule for the two results. Refused arguments clear the quality and leave the area as it was,
// while a failed allocation sets both to 0. A graded capture gets its area from the difference map
// and its status from the verdict on quality and area. The allocation test first takes a clean run
// as its reference and then repeats the call with one allocation failing each time.
class GainQuaTest : public HeapCheckedTest {};

// Ridges of period 8 on the diagonal.
std::vector<uint8_t> ridgeImage() {
  std::vector<uint8_t> p(80 * 80);
  // The index i splits into column i % 80 and row i / 80. For i = 85 that is (5, 1), and (5 + 1) /
  // 4 = 1 is odd, so the pixel is 200; sums 0 to 3 give 70.
  for (int32_t i = 0; i < 80 * 80; ++i) p[static_cast<size_t>(i)] = ((i % 80 + i / 80) / 4) % 2 ? 200 : 70;
  return p;
}

TEST_F(GainQuaTest, RefusesBadArgumentsAndClearsOnlyTheQuality) {
  // Larger than the 80 × 80 capture so that the 128 × 80 descriptor below, 10240 bytes, still lies
  // inside the buffer of 16384.
  std::vector<uint8_t> pixels(128 * 128, 100);
  std::vector<uint8_t> map(80 * 80, 0);
  struct Case {
    const char* what;
    FpImage image;
    bool nullImage, nullMap, nullQua, nullArea;
  };
  const FpImage good{pixels.data(), 80, 80, 8, 1, 1, 1};
  // Works on a copy of the good descriptor, so a refusal can only come from the field that the
  // case changes.
  auto edit = [&](auto change) {
    FpImage i = good;
    change(i);
    return i;
  };
  const Case cases[] = {
      {"null image", good, true, false, false, false},
      {"null data", edit([](FpImage& i) { i.data = nullptr; }), false, false, false, false},
      {"16-bit descriptor", edit([](FpImage& i) { i.bitsPerPixel = 16; }), false, false, false, false},
      {"three channels", edit([](FpImage& i) { i.channels = 3; }), false, false, false, false},
      {"wider than 80", edit([](FpImage& i) { i.width = 128; }), false, false, false, false},
      {"taller than 80", edit([](FpImage& i) { i.height = 81; }), false, false, false, false},
      {"0 × 0", edit([](FpImage& i) { i.width = i.height = 0; }), false, false, false, false},
      {"null difference map", good, false, true, false, false},
      {"null quality result", good, false, false, true, false},
      {"null area result", good, false, false, false, true},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    int32_t quality = 77, area = 88;
    EXPECT_EQ(GainQua(c.nullImage ? nullptr : &c.image, c.nullMap ? nullptr : map.data(),
                      c.nullQua ? nullptr : &quality, c.nullArea ? nullptr : &area),
              ALG_BAD_PARAM);
    // A null quality pointer means the local was never passed in, so it keeps its preset 77.
    EXPECT_EQ(quality, c.nullQua ? 77 : 0);
    EXPECT_EQ(area, 88);
  }
  // Arguments must be refused before any working memory is requested.
  EXPECT_EQ(test_allocator::stats().allocations, 0);
}

TEST_F(GainQuaTest, VerdictReportsTooSmallAreasFirst) {
  // Area 21 and quality 16 are the lowest values that pass. Quality 0 with area 20 misses both
  // limits and must report the cover, which fixes the order of the two checks.
  struct Case { int32_t quality, area, status; };
  for (const Case c : {Case{100, 20, ALG_LOW_COVER}, Case{0, 20, ALG_LOW_COVER}, Case{15, 21, ALG_LOW_QUALITY},
                       Case{16, 21, ALG_OK}, Case{16, 100, ALG_OK}, Case{15, 100, ALG_LOW_QUALITY},
                       Case{0, 0, ALG_LOW_COVER}}) {
    EXPECT_EQ(qualityVerdict(c.quality, c.area), c.status) << c.quality << " " << c.area;
  }
}

TEST_F(GainQuaTest, GradesCapturesAndLeavesTheCallersBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint8_t mapValue;
    int32_t status;
    int32_t area;
  };
  const Case cases[] = {
      // No gradient: quality 0; a blank map is fully valid, so the quality
      // gate answers.
      {"uniform image, blank map", std::vector<uint8_t>(80 * 80, 128), 0, ALG_LOW_QUALITY, 100},
      // A map of large differences everywhere is not valid: the cover gate
      // answers first, whatever the quality.
      {"ridges, uncovered map", ridgeImage(), 200, ALG_LOW_COVER, 0},
      {"ridges, covered map", ridgeImage(), 60, ALG_OK, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pixels = c.image;
    std::vector<uint8_t> map(80 * 80, c.mapValue);
    FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
    int32_t quality = -1, area = -1;
    EXPECT_EQ(GainQua(&image, map.data(), &quality, &area), c.status);
    // The ridges have a gradient share of 100 %, yet the map of 200 must give area 0, and the
    // uniform image with share 0 must give 100. Both fail if the share from computeQuality is left
    // in the result.
    EXPECT_EQ(area, c.area);
    EXPECT_EQ(pixels, c.image);
    EXPECT_EQ(map, std::vector<uint8_t>(80 * 80, c.mapValue));
    if (c.status == ALG_OK) {
      EXPECT_GT(quality, 15);
    }
    if (c.status == ALG_LOW_QUALITY) {
      EXPECT_EQ(quality, 0);
    }
  }
}

TEST_F(GainQuaTest, EveryAllocationFailedInTurnGivesNoMemoryAndLeaksNothing) {
  // Blocks alive before the loop are the baseline, so a leak shows as a difference from it and not
  // from zero.
  const int64_t liveAtStart = test_allocator::stats().liveBlocks;
  // A uniform white capture (nothing touches) steps down to the zero
  // padding of the spectrum on two sides: the step's energy lies on the
  // axes, so the profile measure runs too.
  for (bool profile : {false, true}) {
    SCOPED_TRACE(profile ? "with the profile branch" : "without the profile branch");
    std::vector<uint8_t> pixels = profile ? std::vector<uint8_t>(80 * 80, 255) : ridgeImage();
    {
      // The inner scope ends the life of this image before live blocks are compared with the
      // baseline.
      OwnedImage copy(80, 80, pixels);
      uint32_t ring = 0, axis = 0;
      ASSERT_TRUE(spectrum128(copy.get(), 80, 80, &ring, &axis));
      // Proves that each image takes the branch it stands for: profileFactor looks at the
      // variation only from an axis sum of 16101 upward.
      EXPECT_EQ(axis > 16100, profile);
    }
    std::vector<uint8_t> map(80 * 80, 60);
    FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
    int32_t cleanQuality = -1, cleanArea = -1;
    test_allocator::reset();
    const int32_t cleanStatus = GainQua(&image, map.data(), &cleanQuality, &cleanArea);
    const int64_t allocations = test_allocator::stats().allocations;
    // With no allocations counted, the loop below would pass without testing anything.
    ASSERT_GT(allocations, 10);
    for (int64_t k = 1; k <= allocations; ++k) {
      // Restarting the count first makes k number the allocations of this call alone, matching the
      // numbering of the clean run.
      test_allocator::reset();
      test_allocator::failAllocation(k);
      int32_t quality = -1, area = -1;
      EXPECT_EQ(GainQua(&image, map.data(), &quality, &area), ALG_NO_MEMORY) << k;
      EXPECT_EQ(quality, 0) << k;
      EXPECT_EQ(area, 0) << k;
      EXPECT_EQ(test_allocator::stats().liveBlocks, liveAtStart) << k;
    }
    // A last run without a failure must repeat the clean results, so the failed runs may leave no
    // state behind.
    test_allocator::reset();
    int32_t quality = -1, area = -1;
    EXPECT_EQ(GainQua(&image, map.data(), &quality, &area), cleanStatus);
    EXPECT_EQ(quality, cleanQuality);
    EXPECT_EQ(area, cleanArea);
  }
}

}  // namespace
