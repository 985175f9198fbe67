/*
 * Checks the path from message to features to score, and the comparison with a threshold. The
 * feature tests fix the exact map contents, which the score tests then rely on for averages worked
 * out by hand. Unknown features, NaN weights and equality at the threshold are covered as well.
 */
#include "learning/halvern/zentrope/classifier/message_score.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace halvern::zentrope::classifier {
namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MessageFeaturesTest, PunctuationRunsBecomeBlanksAndEmptyTokens) {
  // "hello, world" -> "hello  world": tokens "hello", "", "world".
  EXPECT_THAT(MessageFeatures("Hello, World!!"),
              ElementsAre(Pair("", 1), Pair(" world", 2), Pair("hello", 1), Pair("hello ", 2),
                          Pair("hello  world", 3), Pair("hello world", 2), Pair("world", 1)));
}

// With five tokens the whole text is longer than the three-token limit, so it gets value 1, less
// than the 3 of its own gram "a b c".
TEST(MessageFeaturesTest, WholeTextIsOneMoreFeature) {
  const FeatureMap features = MessageFeatures("a b c d e");
  EXPECT_EQ(features.at("a b c d e"), 1);
  EXPECT_EQ(features.at("a b c"), 3);
  // Already a gram: keeps the gram's value.
  EXPECT_THAT(MessageFeatures("a b"), ElementsAre(Pair("a", 1), Pair("a b", 2), Pair("b", 1)));
}

// Both inputs normalise to the empty string, which splits into one empty token. That token's gram
// and the whole text are the same key, so one entry remains.
TEST(MessageFeaturesTest, EmptyMessageIsTheEmptyFeature) {
  EXPECT_THAT(MessageFeatures(""), ElementsAre(Pair("", 1)));
  EXPECT_THAT(MessageFeatures("?!."), ElementsAre(Pair("", 1)));
}

// The symbol leaves three blanks and thus four tokens, "hi", two empty ones and "there". No
// three-token gram can spell that text, so its value is the 1 of the whole text.
TEST(MessageFeaturesTest, LettersAndNumbersOfAnyScriptStayInTokens) {
  EXPECT_THAT(MessageFeatures("x,y"), ElementsAre(Pair("x", 1), Pair("x y", 2), Pair("y", 1)));
  EXPECT_THAT(MessageFeatures("Grüße 東京 ٣"),
              testing::Contains(Pair("grüße 東京 ٣", 3)));
  EXPECT_THAT(MessageFeatures("call 555-1234"), testing::Contains(Pair("call 555 1234", 3)));
  // A symbol (not a letter or number) is cut out: "hi 😀 there" -> "hi   there".
  EXPECT_THAT(MessageFeatures("hi \xF0\x9F\x98\x80 there"),
              testing::Contains(Pair("hi   there", 1)));
  // Whitespace other than the blank separates nothing.
  EXPECT_THAT(MessageFeatures("a\tb"), ElementsAre(Pair("a\tb", 1)));
}

// Exact equality holds because halves of small integers are exact in binary: the weighted sum is
// precisely half the value sum.
TEST(ScoreMessageTest, UnknownFeaturesScoreExactlyOneHalf) {
  const FeatureWeights unrelated{{"zzz", 1.0}};
  for (const char* message : {"", "a b", "Hello, World!!", "they won't, will they",
                              "a b c d e f g h i j k l m n o p"}) {
    EXPECT_EQ(ScoreMessage({}, message), 0.5) << message;
    EXPECT_EQ(ScoreMessage(unrelated, message), 0.5) << message;
  }
}

TEST(ScoreMessageTest, EqualWeightsGiveThatWeight) {
  for (const char* message : {"a", "x y z", "Hello, World!!", "one two three four five"}) {
    FeatureWeights weights;
    // Weights are keyed by the message's own features, so no lookup falls back to 0.5.
    for (const auto& [text, value] : MessageFeatures(message)) weights[text] = 0.125;
    EXPECT_EQ(ScoreMessage(weights, message), 0.125) << message;
  }
}

TEST(ScoreMessageTest, FeaturesCountByTheirTokenCount) {
  // Features "a" 1, "b" 1, "a b" 2.
  EXPECT_EQ(ScoreMessage({{"a", 1.0}}, "a b"), (1.0 + 0.5 + 2 * 0.5) / 4);
  // The known gram adds 0 to the sum but still 2 to the divisor: 1.0 / 4 = 0.25.
  EXPECT_EQ(ScoreMessage({{"a b", 0.0}}, "a b"), (0.5 + 0.5) / 4);
  EXPECT_EQ(ScoreMessage({{"", 0.9}}, "..."), 0.9);
  // A single feature of value 1 returns its weight unchanged; scores are not clamped to the range
  // 0 to 1.
  EXPECT_EQ(ScoreMessage({{"a", -2.0}}, "A!"), -2.0);
}

TEST(ScoreMessageTest, NanWeightGivesNanScore) {
  EXPECT_TRUE(std::isnan(ScoreMessage({{"a", kNaN}}, "a b")));
}

TEST(ReachesThresholdTest, EqualReachesAndNanNeverDoes) {
  struct Case {
    double score;
    double threshold;
    bool reaches;
  };
  const Case cases[] = {
      {0.5, 0.5, true},  {0.5000001, 0.5, true}, {0.4999999, 0.5, false},
      {kNaN, 0.5, false}, {0.5, kNaN, false},     {kNaN, kNaN, false},
      {0.0, 0.0, true},  {-1.0, -1.0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReachesThreshold(c.score, c.threshold), c.reaches) << c.score << " " << c.threshold;
  }
  // A message with no known feature scores 0.5, so a threshold of 0.5 or less accepts it.
  EXPECT_TRUE(ReachesThreshold(ScoreMessage({}, "anything"), 0.5));
}

}  // namespace
}  // namespace halvern::zentrope::classifier
