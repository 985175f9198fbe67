/*
 * Checks ExtractSkipGrams by feeding it short token lists and comparing the whole feature map or
 * chosen entries. The SkipGrams helper supplies default limits of three tokens per gram and two
 * skipped tokens between neighbours, so a test passes only what it varies. A key is the gram's
 * tokens joined by single spaces, and its value is the number of tokens.
 */
#include "learning/halvern/zentrope/classifier/skip_grams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvern::zentrope::classifier {
namespace {

using testing::ElementsAre;
using testing::Pair;

FeatureMap SkipGrams(const std::vector<std::string>& tokens, int max_n = 3, int max_gap = 2,
                     const ExcludedGrams& excluded = {}) {
  FeatureMap features;
  ExtractSkipGrams(tokens, excluded, max_n, max_gap, &features);
  return features;
}

TEST(ExtractSkipGramsTest, TwoTokens) {
  EXPECT_THAT(SkipGrams({"a", "b"}), ElementsAre(Pair("a", 1), Pair("a b", 2), Pair("b", 1)));
}

// Ten grams start at "a": the token itself, three pairs (b, c or d next) and six triples, three of
// them through b, two through c and one through d.
TEST(ExtractSkipGramsTest, GramsOfFirstTokenSpanAtMostThreePositionsPerStep) {
  const FeatureMap features = SkipGrams({"a", "b", "c", "d", "e"});
  std::vector<std::pair<std::string, int>> from_a;
  for (const auto& [text, value] : features) {
    if (text[0] == 'a') from_a.emplace_back(text, value);
  }
  EXPECT_THAT(from_a, ElementsAre(Pair("a", 1), Pair("a b", 2), Pair("a b c", 3),
                                  Pair("a b d", 3), Pair("a b e", 3), Pair("a c", 2),
                                  Pair("a c d", 3), Pair("a c e", 3), Pair("a d", 2),
                                  Pair("a d e", 3)));
}

TEST(ExtractSkipGramsTest, GapOfThreeIsTooFar) {
  const FeatureMap features = SkipGrams({"a", "b", "c", "d", "e", "f"});
  EXPECT_FALSE(features.contains("a e"));
  EXPECT_TRUE(features.contains("a d"));
  EXPECT_TRUE(features.contains("a d f"));
  EXPECT_FALSE(features.contains("a b c d"));
}

// An empty token still brings its separator and counts: all three tokens give "a  b" with two
// spaces and value 3, while "a b" skips the empty one and has value 2.
TEST(ExtractSkipGramsTest, EmptyTokensAreTokens) {
  EXPECT_THAT(SkipGrams({"a", "", "b"}),
              ElementsAre(Pair("", 1), Pair(" b", 2), Pair("a", 1), Pair("a ", 2),
                          Pair("a  b", 3), Pair("a b", 2), Pair("b", 1)));
  EXPECT_THAT(SkipGrams({""}), ElementsAre(Pair("", 1)));
}

TEST(ExtractSkipGramsTest, RepeatedTextKeepsItsTokenCount) {
  // "x x" is met from start 0 twice and from start 1 once; its value stays 2.
  EXPECT_THAT(SkipGrams({"x", "x", "x"}),
              ElementsAre(Pair("x", 1), Pair("x x", 2), Pair("x x x", 3)));
}

TEST(ExtractSkipGramsTest, ParametersAndExclusions) {
  EXPECT_TRUE(SkipGrams({}).empty());
  EXPECT_TRUE(SkipGrams({"a", "b"}, 0).empty());
  EXPECT_THAT(SkipGrams({"a", "b", "c"}, 1), ElementsAre(Pair("a", 1), Pair("b", 1), Pair("c", 1)));
  // A gap of 0 joins adjacent tokens only, so "a c" is absent.
  EXPECT_THAT(SkipGrams({"a", "b", "c"}, 2, 0),
              ElementsAre(Pair("a", 1), Pair("a b", 2), Pair("b", 1), Pair("b c", 2), Pair("c", 1)));
  EXPECT_THAT(SkipGrams({"a", "b"}, 3, 2, ExcludedGrams{"a b", "b"}), ElementsAre(Pair("a", 1)));
}

TEST(ExtractSkipGramsTest, LeavesOtherFeaturesAlone) {
  // The old 9 is overwritten by 1, not added to.
  FeatureMap features{{"other", 7}, {"a", 9}};
  ExtractSkipGrams({"a"}, {}, 3, 2, &features);
  EXPECT_THAT(features, ElementsAre(Pair("a", 1), Pair("other", 7)));
}

}  // namespace
}  // namespace halvern::zentrope::classifier
