/*
 * Pins how ParameterContext reads back stored strings as text, float and bool. Each test fills a
 * context of its own through Set and compares a getter with a default that differs from the parsed
 * value, so taking the wrong one shows.
 */
#include "nlp/moriq/components/common/mobile/parameter-context.h"

#include <gtest/gtest.h>

namespace nlp_moriq {
namespace mobile {
namespace {

TEST(ParameterContextTest, GetGivesValueOrDefault) {
  ParameterContext context;
  EXPECT_EQ(context.Get("a", "default"), "default");
  context.Set("a", "1");
  EXPECT_EQ(context.Get("a", "default"), "1");
  context.Set("a", "2");
  EXPECT_EQ(context.Get("a", "default"), "2");
  // To Get, an empty value that was set counts as present; GetFloat and GetBool treat it as
  // missing.
  context.Set("empty", "");
  EXPECT_EQ(context.Get("empty", "default"), "");
}

TEST(ParameterContextTest, GetFloatFallsBackOnMissingEmptyOrBad) {
  ParameterContext context;
  context.Set("good", "1.5");
  context.Set("empty", "");
  // The trailing x spoils the whole value: 1.5 is not taken from the prefix.
  context.Set("bad", "1.5x");
  EXPECT_EQ(context.GetFloat("good", 7.0f), 1.5f);
  EXPECT_EQ(context.GetFloat("missing", 7.0f), 7.0f);
  EXPECT_EQ(context.GetFloat("empty", 7.0f), 7.0f);
  EXPECT_EQ(context.GetFloat("bad", 7.0f), 7.0f);
}

TEST(ParameterContextTest, GetBoolIsTrueOnlyForExactTrue) {
  ParameterContext context;
  context.Set("true", "true");
  context.Set("upper", "TRUE");
  context.Set("one", "1");
  context.Set("false", "false");
  context.Set("empty", "");
  EXPECT_TRUE(context.GetBool("true", false));
  // Unlike GetFloat, unrecognised text does not bring back the default: it reads as false even
  // when the default is true.
  EXPECT_FALSE(context.GetBool("upper", true));
  EXPECT_FALSE(context.GetBool("one", true));
  EXPECT_FALSE(context.GetBool("false", true));
  EXPECT_TRUE(context.GetBool("empty", true));
  EXPECT_FALSE(context.GetBool("empty", false));
  EXPECT_TRUE(context.GetBool("missing", true));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
