// computeValidArea on maps worked out by hand and against a literal model.
#include "quality/valid_area.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/heap_checked_test.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

class ValidAreaTest : public HeapCheckedTest {};

int32_t modelArea(const std::vector<uint8_t>& map) {
  int64_t sum = 0, count = 0;
  for (uint8_t v : map)
    if (v > 10) sum += v, ++count;
  const int64_t t = (count ? sum / count : 0) / 3;
  std::vector<int32_t> work(map.size());
  for (size_t i = 0; i < map.size(); ++i) work[i] = map[i] < t ? 255 : map[i];
  work = quality_test::modelTableSmooth(work, 80, 80);
  int64_t n = 0;
  for (int32_t v : work) n += v <= 100;
  return static_cast<int32_t>(n * 100 / static_cast<int64_t>(map.size()));
}

int32_t areaOf(const std::vector<uint8_t>& map) {
  OwnedImage image(80, 80, map);
  int32_t area = -1;
  EXPECT_TRUE(computeValidArea(image.get(), &area));
  return area;
}

TEST_F(ValidAreaTest, ConstantMapsByHand) {
  // Constants keep their value (none lies below a third of itself) and the
  // box smoothing truncates: 101 → 90 is valid, 120 → 120 is not. A map of
  // values up to 10 has threshold 0: blank counts as fully valid.
  struct Case { uint8_t value; int32_t area; };
  for (const Case c : {Case{0, 100}, Case{10, 100}, Case{60, 100}, Case{101, 100}, Case{120, 0}, Case{200, 0}}) {
    EXPECT_EQ(areaOf(std::vector<uint8_t>(80 * 80, c.value)), c.area) << static_cast<int>(c.value);
  }
}

TEST_F(ValidAreaTest, MixedMapsMatchTheLiteralModel) {
  std::vector<std::vector<uint8_t>> maps;
  // Covered rows (60) over uncovered ones (5, pushed to 255): the area is
  // the covered share less the band the smoothing spreads the 255s into.
  for (int32_t rows : {16, 17, 40, 79}) {
    std::vector<uint8_t> m(80 * 80, 5);
    for (int32_t i = 0; i < rows * 80; ++i) m[static_cast<size_t>(i)] = 60;
    maps.push_back(m);
  }
  maps.push_back(quality_test::seededBytes(80 * 80, 41, 0, 120));
  for (const auto& m : maps) EXPECT_EQ(areaOf(m), modelArea(m));
  // Uncovered pixels count as not valid with their neighbourhood.
  EXPECT_LT(areaOf(maps[2]), 50);
  EXPECT_GT(areaOf(maps[2]), 35);
}

TEST_F(ValidAreaTest, OnlyByteMapsAreHandledAndEmptyOnesGiveZero) {
  OwnedImage wide(80, 80, 2);
  int32_t area = -3;
  EXPECT_TRUE(computeValidArea(wide.get(), &area));
  EXPECT_EQ(area, -3);
  OwnedImage empty(0, 0, 1);
  EXPECT_TRUE(computeValidArea(empty.get(), &area));
  EXPECT_EQ(area, 0);
}

TEST_F(ValidAreaTest, EveryFailedAllocationGivesZero) {
  OwnedImage image(80, 80, std::vector<uint8_t>(80 * 80, 60));
  for (int64_t k = 1; k <= 3; ++k) {
    test_allocator::failAllocation(k);
    int32_t area = -1;
    EXPECT_FALSE(computeValidArea(image.get(), &area));
    EXPECT_EQ(area, 0);
  }
}

}  // namespace
