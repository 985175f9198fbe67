// Overlap similarity of warped binary images and the orientation filter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "testing/heap_checked_test.h"
#include "frame_geometry.h"
#include "match/tests/match_test_records.h"
#include "match/orientation_filter.h"
#include "match/overlap_similarity.h"
#include "testing/test_allocator.h"

namespace {

class OverlapSimilarity : public HeapCheckedTest {};
class OrientationFilter : public HeapCheckedTest {};

// Serves as both width and height, so the frame is taken as square. Rows are packed into kSide / 8
// bytes, which needs a multiple of 8; the literal pixel counts in the cases hold for 80 (6400
// pixels).
constexpr int32_t kSide = kFrameWidth;

struct ImageDeleter {
  void operator()(AlgImage* image) const { releaseImage(image); }
};
using ImagePtr = std::unique_ptr<AlgImage, ImageDeleter>;

// A bit-packed 80 × 80 binary image with pixel (x, y) = bit(x, y).
ImagePtr packed(const std::function<int(int, int)>& bit) {
  // The width is given in bytes: 10 bytes by 80 rows, one byte per element.
  ImagePtr image(createImage(kSide / 8, kSide, 1));
  auto* bytes = static_cast<uint8_t*>(image->data);
  for (int y = 0; y < kSide; ++y) {
    for (int k = 0; k < kSide / 8; ++k) {
      uint8_t byte = 0;
      // The lowest bit is the leftmost pixel: x = 13 lands in byte 1, bit 5. The mask keeps a
      // predicate result other than 0 or 1 from spilling into neighbouring bits.
      for (int b = 0; b < 8; ++b) byte |= static_cast<uint8_t>((bit(8 * k + b, y) & 1) << b);
      bytes[y * (kSide / 8) + k] = byte;
    }
  }
  return image;
}

// Pixel i = y · 80 + x in row order classed by index ranges.
ImagePtr byIndex(const std::function<int(int)>& bit) {
  return packed([&](int x, int y) { return bit(y * kSide + x); });
}

// A 3 × 3 row-major matrix with its image header. The first two rows are in 1/256, so 256 is a
// factor of one or a shift of one pixel, while the last row is a plain 0, 0, 1. image.data points
// into this object's own values, so a copy would still refer to the source's array; shift() and
// the list in the loop below build their objects in place.
struct Transform {
  int32_t values[9];
  AlgImage image;
  Transform(int32_t a, int32_t b, int32_t tx, int32_t c, int32_t d, int32_t ty)
      : values{a, b, tx, c, d, ty, 0, 0, 1} {
    initImageHeader(&image, 3, 3, 4);
    // The header borrows the member array, so this image must not go to releaseImage.
    image.data = values;
  }
  static Transform shift(int32_t tx, int32_t ty) { return Transform(256, 0, tx, 0, 256, ty); }
};

int halfAndHalf(int x, int) { return x < 40 ? 0 : 1; }

// The exact quotient is 128.5 and the division truncates; the 3200 added to the numerator is half
// the divisor, for rounding. The single score leaves out the 3200 common 1-pixels, and the
// remaining 3200 pairs all agree: 256. With all ones no common 0-pixel exists, so the first score
// is the overlap bonus of 38 alone.
TEST_F(OverlapSimilarity, IdentityOnIdenticalImagesComparesTheWholeFrame) {
  const ImagePtr image = packed(halfAndHalf);
  const Transform identity = Transform::shift(0, 0);
  // sZero = sOne = (3200 + 256 · 3200) / 6400 = 128; all 6400 pixels compared.
  EXPECT_EQ(overlapSimilarity(image.get(), image.get(), &identity.image), 128 + 38);
  EXPECT_EQ(overlapSimilaritySingle(image.get(), image.get(), &identity.image), 256);

  const ImagePtr allOnes = packed([](int, int) { return 1; });
  EXPECT_EQ(overlapSimilarity(allOnes.get(), allOnes.get(), &identity.image), 38);
  EXPECT_EQ(overlapSimilaritySingle(allOnes.get(), allOnes.get(), &identity.image), 0)
      << "no pair outside the common 1-pixels";
}

TEST_F(OverlapSimilarity, ProbeMovedOffTheViewScoresZero) {
  const ImagePtr image = packed(halfAndHalf);
  // Shifts of 100 and -90 pixels clear the 80-pixel frame altogether. A shift of 79 still leaves
  // one column in common, which must score 0 as well, and the all-zero matrix has no inverse.
  for (const Transform& t : {Transform::shift(256 * 100, 0), Transform::shift(0, -256 * 90),
                             Transform::shift(256 * 79, 0), Transform(0, 0, 0, 0, 0, 0)}) {
    EXPECT_EQ(overlapSimilarity(image.get(), image.get(), &t.image), 0);
    EXPECT_EQ(overlapSimilaritySingle(image.get(), image.get(), &t.image), 0);
  }
}

// A probe shifted 60 pixels right overlaps the view in a 20 × 80 box; its
// columns 0 .. 19 meet the view's columns 60 .. 79. 1,600 compared pixels
// are at most half the frame: bonus 19 + 19 · 1600 / 3200 = 28.
TEST_F(OverlapSimilarity, PartialOverlapEarnsAProportionalBonus) {
  // The edges at x = 10 and x = 70 coincide after the shift by 60. The shared box then holds 800
  // common 0-pixels and 800 common 1-pixels: (800 + 256 · 800) / 1600 truncates to 128.
  const ImagePtr probe = packed([](int x, int) { return x >= 10 ? 1 : 0; });
  const ImagePtr view = packed([](int x, int) { return x >= 70 ? 1 : 0; });
  const Transform shift = Transform::shift(256 * 60, 0);
  EXPECT_EQ(overlapSimilarity(probe.get(), view.get(), &shift.image), 128 + 28);
  EXPECT_EQ(overlapSimilaritySingle(probe.get(), view.get(), &shift.image), 256);
}

// Identity, all 6400 pixels compared: z common 0-pixels, o common 1-pixels,
// the rest disagree. score = sZero + 38.
TEST_F(OverlapSimilarity, WeakOneAgreementNeedsAHighScore) {
  // For z = 4800 and o = 250, sZero = (3200 + 256 · 4800) / 6400 = 192, so the score is 230, and
  // sOne = (3200 + 256 · 250) / 6400 = 10. That agreement is too weak, and the result is 128. At
  // sOne 16 a score of 230 stands but 220 does not; at sOne 20 even 150 stands.
  struct Case {
    const char* name;
    int z, o;
    int32_t expected;
  } cases[] = {
      {"sOne 10, score 230", 4800, 250, 128},
      {"sOne 16, score 230", 4800, 400, 230},
      {"sOne 16, score 220", 4550, 400, 128},
      {"sOne 15, score 230", 4800, 375, 128},
      {"sOne 20, score 150", 2800, 500, 150},
  };
  for (const Case& c : cases) {
    const ImagePtr probe = byIndex([&](int i) { return i < c.z ? 0 : 1; });
    // Indices below z are 0 in both images and the next o are 1 in both. From z + o on the probe
    // is 1 and the view 0, so z and o can be set independently.
    const ImagePtr view = byIndex([&](int i) { return i < c.z || i >= c.z + c.o ? 0 : 1; });
    const Transform identity = Transform::shift(0, 0);
    EXPECT_EQ(overlapSimilarity(probe.get(), view.get(), &identity.image), c.expected) << c.name;
    // Without the common 1-pixels: z of 6400 − o pairs agree on 0.
    EXPECT_EQ(overlapSimilaritySingle(probe.get(), view.get(), &identity.image),
              ((6400 - c.o) / 2 + 256 * c.z) / (6400 - c.o))
        << c.name;
  }
}

TEST_F(OverlapSimilarity, ScoresZeroWhenMemoryRunsOut) {
  const ImagePtr image = packed(halfAndHalf);
  const Transform identity = Transform::shift(0, 0);
  // The image is built before a failure is armed, so the failure falls inside the scoring call.
  // Without one these inputs score 166 and 256, so a 0 shows that the failed allocation was
  // noticed. Arming is repeated because each function has its own k-th allocation.
  for (int64_t k = 1; k <= 3; ++k) {
    test_allocator::failAllocation(k);
    EXPECT_EQ(overlapSimilarity(image.get(), image.get(), &identity.image), 0) << k;
    test_allocator::failAllocation(k);
    EXPECT_EQ(overlapSimilaritySingle(image.get(), image.get(), &identity.image), 0) << k;
  }
  test_allocator::failAllocation(0);
}

// ---- Orientation filter -----------------------------------------------------

struct OrientationCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> angles;  // (view, probe); view -32768 marks an empty entry
  // False means both indices become -1. An empty entry is listed as true because the filter must
  // leave it as it was.
  std::vector<bool> kept;
};

constexpr int32_t kEmpty = -32768;

// A pair's rotation is the difference of its two angles, taken round the circle: 12800 and -12800
// are neighbours although 25600 apart as numbers. The expected results fit a deviation measured
// from the upper median. The five rotations 900, 1000, 1050, 1100, 5000 have median 1050, and 5000
// alone is more than 1024 away; for 0 and 1025 the median is 1025, so the first pair goes.
TEST_F(OrientationFilter, RemovesPairsWhoseRotationDisagrees) {
  const OrientationCase cases[] = {
      {"0 and 2000: the first goes", {{0, 0}, {2000, 0}}, {false, true}},
      {"across the seam: both stay", {{12800, 0}, {-12800, 0}}, {true, true}},
      {"deviation 1025 goes", {{0, 0}, {1025, 0}}, {false, true}},
      {"deviation 1024 stays", {{0, 0}, {1024, 0}}, {true, true}},
      {"one outlier among five", {{1000, 0}, {1100, 0}, {900, 0}, {1050, 0}, {5000, 0}},
       {true, true, true, true, false}},
      {"two outliers", {{-3000, 0}, {100, 0}, {0, 0}, {50, 0}, {4000, 0}}, {false, true, true, true, false}},
      {"rotation wrapped once", {{12000, -12000}, {-1700, 0}, {0, 0}}, {true, true, false}},
      {"empty entries are skipped", {{1000, 0}, {kEmpty, 0}, {1100, 0}, {6000, 0}}, {true, true, true, false}},
      {"all empty", {{kEmpty, 0}, {kEmpty, 0}}, {true, true}},
      {"single pair", {{7000, 0}}, {true}},
  };
  for (const OrientationCase& c : cases) {
    match_test::RecordPtr view = match_test::emptyRecord();
    match_test::RecordPtr probe = match_test::emptyRecord();
    // Positions and descriptors are the same for every keypoint, so the angles alone can separate
    // the pairs.
    const uint32_t words[6] = {};
    const int32_t n = static_cast<int32_t>(c.angles.size());
    std::vector<int32_t> viewIdx(n), probeIdx(n);
    for (int32_t j = 0; j < n; ++j) {
      const bool empty = c.angles[j].first == kEmpty;
      // The marker is never stored as an angle; an empty entry is recognised by its view index of
      // -1.
      match_test::setPoint(view.get(), j, 0, 0, words, empty ? 0 : c.angles[j].first);
      // Probe keypoints in reverse order, so that the two index lists differ.
      match_test::setPoint(probe.get(), n - 1 - j, 0, 0, words, c.angles[j].second);
      viewIdx[j] = empty ? -1 : j;
      probeIdx[j] = n - 1 - j;
    }
    filterByOrientation(view.get(), probe.get(), viewIdx.data(), probeIdx.data(), n);
    for (int32_t j = 0; j < n; ++j) {
      const bool empty = c.angles[j].first == kEmpty;
      EXPECT_EQ(viewIdx[j], c.kept[j] ? (empty ? -1 : j) : -1) << c.name << " pair " << j;
      // The probe index of an empty entry must keep its value, which shows that the filter skipped
      // the entry and did not clear it.
      EXPECT_EQ(probeIdx[j], c.kept[j] ? n - 1 - j : -1) << c.name << " pair " << j;
    }
  }
}

// Rotations 0 and 2000 would normally cost the first pair its place, as in the table above. That
// is why the checks look at pair 0: its indices survive only if the filter gives up without
// removing anything.
TEST_F(OrientationFilter, LeavesThePairsWhenMemoryRunsOut) {
  match_test::RecordPtr view = match_test::emptyRecord();
  match_test::RecordPtr probe = match_test::emptyRecord();
  const uint32_t words[6] = {};
  match_test::setPoint(view.get(), 0, 0, 0, words, 0);
  match_test::setPoint(view.get(), 1, 0, 0, words, 2000);
  match_test::setPoint(probe.get(), 0, 0, 0, words, 0);
  match_test::setPoint(probe.get(), 1, 0, 0, words, 0);
  int32_t viewIdx[2] = {0, 1};
  int32_t probeIdx[2] = {0, 1};
  test_allocator::failAllocation(1);
  filterByOrientation(view.get(), probe.get(), viewIdx, probeIdx, 2);
  EXPECT_EQ(viewIdx[0], 0);
  EXPECT_EQ(probeIdx[0], 0);
}

}  // namespace
