/*
 * Pins down the edge cases of the number parsers and the character splitter. The parser tests are
 * table-driven and check the return value together with the output variable, since a failed parse
 * must leave that variable untouched. The splitter is tested through a helper that collects its
 * pieces into a vector.
 */
#include "nlp/moriq/components/common/mobile/lite-strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

namespace nlp_moriq {
namespace mobile {
namespace {

TEST(LiteAtoiTest, ParsesStrictlyWithinInt32) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Prefixes select the base, so 0x10 is 16 and 010 is 8. Both int32 extremes are rejected
  // although they would fit, which leaves -2147483647 to 2147483646 as the accepted range.
  const Case cases[] = {
      {"12", true, 12},
      {" 12 ", true, 12},
      {"\t-5\n", true, -5},
      {"+7", true, 7},
      {"0x10", true, 16},
      {"010", true, 8},
      {"0", true, 0},
      {"2147483646", true, 2147483646},
      {"-2147483647", true, -2147483647},
      {"2147483647", false, 0},
      {"-2147483648", false, 0},
      {"4294967296", false, 0},
      {"99999999999", false, 0},
      {"12a", false, 0},
      {"1 2", false, 0},
      {"1.5", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -99, so finding it afterwards shows that a failed parse wrote nothing.
    int value = -99;
    errno = 0;
    EXPECT_EQ(LiteAtoi(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
    EXPECT_EQ(errno, 0) << c.text;
  }
  int value = 0;
  EXPECT_FALSE(LiteAtoi(static_cast<const char*>(nullptr), &value));
}

TEST(LiteAtofTest, ParsesToSinglePrecision) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"0.5", true, 0.5f},
      {" 2.5 ", true, 2.5f},
      {"0.1", true, 0.1f},
      {"-3", true, -3.0f},
      {"1e3", true, 1000.0f},
      {"3.4028234663852886e38", true, std::numeric_limits<float>::max()},
      {"0.5x", false, 0},
      {"", false, 0},
      {"x", false, 0},
      {"1.5 2", false, 0},
  };
  for (const Case& c : cases) {
    float value = -99.0f;
    EXPECT_EQ(LiteAtof(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -99.0f) << c.text;
  }
  float value = 0;
  EXPECT_FALSE(LiteAtof(static_cast<const char*>(nullptr), &value));
}

TEST(LiteAtofTest, BeyondFloatRangeIsInfinityWithErange) {
  float value = 0;
  errno = 0;
  // Unlike the integer parser, this one reports success on overflow, so only the infinite value
  // and errno reveal it.
  ASSERT_TRUE(LiteAtof("1e39", &value));
  EXPECT_EQ(value, std::numeric_limits<float>::infinity());
  EXPECT_EQ(errno, ERANGE);
  // Without this reset, ERANGE left by the first call would satisfy the last check.
  errno = 0;
  ASSERT_TRUE(LiteAtof("-1e39", &value));
  EXPECT_EQ(value, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(errno, ERANGE);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  for (std::string_view piece : SplitOnChar(text.data(), text.size(), separator)) {
    // Copying each piece into a string lets the result outlive text, which is a temporary when a
    // test passes a literal.
    pieces.emplace_back(piece);
  }
  return pieces;
}

TEST(SplitOnCharTest, KeepsEmptyPieces) {
  using ::testing::ElementsAre;
  using ::testing::IsEmpty;
  // Three separators give four pieces, counting the empty one at the end; empty text is the
  // exception and gives none.
  EXPECT_THAT(Split("a;;b;", ';'), ElementsAre("a", "", "b", ""));
  EXPECT_THAT(Split(";a", ';'), ElementsAre("", "a"));
  EXPECT_THAT(Split(";", ';'), ElementsAre("", ""));
  EXPECT_THAT(Split("abc", ';'), ElementsAre("abc"));
  EXPECT_THAT(Split("", ';'), IsEmpty());
  EXPECT_THAT(Split("1,2", ','), ElementsAre("1", "2"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
