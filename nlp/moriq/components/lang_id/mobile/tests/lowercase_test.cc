#include "nlp/moriq/components/lang_id/mobile/lowercase.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "nlp/moriq/components/lang_id/mobile/lowercase-data.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

TEST(ToLowerCodepointTest, MapsUnicode63UpperCase) {
  const struct {
    uint32_t c;
    uint32_t lower;
  } cases[] = {
      // ASCII and Latin-1.
      {0x41, 0x61}, {0x5A, 0x7A}, {0x40, 0x40}, {0x5B, 0x5B}, {0x61, 0x61}, {0x30, 0x30},
      {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xDE, 0xFE}, {0xDF, 0xDF},
      // Latin Extended: alternating pairs, their lower halves, and singles.
      {0x100, 0x101}, {0x101, 0x101}, {0x12E, 0x12F}, {0x130, 0x69}, {0x150, 0x151},
      {0x178, 0xFF}, {0x1C4, 0x1C6}, {0x1C5, 0x1C6}, {0x1E00, 0x1E01}, {0x1E94, 0x1E95},
      {0x1E9E, 0xDF}, {0xA7AA, 0x266}, {0xA7A8, 0xA7A9},
      // Greek, Cyrillic, Armenian, Georgian.
      {0x386, 0x3AC}, {0x391, 0x3B1}, {0x3A1, 0x3C1}, {0x3A2, 0x3A2}, {0x3A3, 0x3C3},
      {0x3C3, 0x3C3}, {0x1F08, 0x1F00}, {0x1F59, 0x1F51}, {0x1F5A, 0x1F5A}, {0x1F5F, 0x1F57},
      {0x400, 0x450}, {0x410, 0x430}, {0x42F, 0x44F}, {0x430, 0x430}, {0x460, 0x461},
      {0x531, 0x561}, {0x556, 0x586}, {0x557, 0x557}, {0x10A0, 0x2D00}, {0x10C7, 0x2D27},
      // Letterlike symbols, Glagolitic, Latin Extended-C, full width, Deseret.
      {0x2126, 0x3C9}, {0x212A, 0x6B}, {0x212B, 0xE5}, {0x2160, 0x2170}, {0x2C00, 0x2C30},
      {0x2C7E, 0x23F}, {0x2C7F, 0x240}, {0xFF21, 0xFF41}, {0xFF3A, 0xFF5A}, {0x10400, 0x10428},
      {0x10427, 0x1044F}, {0x10428, 0x10428},
      // Upper-case letters of later Unicode versions stay as they are.
      {0x1C90, 0x1C90}, {0x13A0, 0x13A0}, {0xA7AB, 0xA7AB}, {0x104B0, 0x104B0},
      // Outside every table and outside Unicode.
      {0x0, 0x0}, {0x4E00, 0x4E00}, {0x10FFFF, 0x10FFFF}, {0x110000, 0x110000},
      {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToLowerCodepoint(c.c), c.lower) << std::hex << "U+" << c.c;
  }
}

TEST(ToLowerCodepointTest, ChangesExactly1043CodePointsToLowerCaseOnes) {
  int changed = 0;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    const uint32_t lower = ToLowerCodepoint(c);
    if (lower == c) continue;
    ++changed;
    EXPECT_EQ(ToLowerCodepoint(lower), lower) << std::hex << "U+" << c;
  }
  EXPECT_EQ(changed, 1043);
}

// Binary search needs sorted rows; a code point in two rows of one table
// would depend on which the search finds.
TEST(LowercaseDataTest, RowsAreSortedAndDisjoint) {
  for (const auto& [rows, count] :
       {std::pair{kLowerRanges, kLowerRangeCount}, std::pair{kLowerAlternating, kLowerAlternatingCount}}) {
    for (int i = 0; i < count; ++i) {
      EXPECT_LE(rows[i].first, rows[i].last);
      if (i > 0) {
        EXPECT_GT(rows[i].first, rows[i - 1].last);
      }
    }
  }
  for (int i = 1; i < kLowerSingleCount; ++i) {
    EXPECT_GT(kLowerSingles[i].code_point, kLowerSingles[i - 1].code_point);
  }
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
