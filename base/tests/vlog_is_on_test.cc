// Verbose logging: module names, glob rules, rule updates, vmodule parsing,
// and site words that follow new epochs. Each test runs in a process of its
// own (rules are never removed).
#include "base/vlog_is_on.h"

#include <android/log_capture.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/tests/log_test_support.h"

namespace base_logging {
namespace {

int LevelOf(const char* file) {
  std::atomic<int32_t> site{kVlogSiteInitial};
  const int level = InitVlogSite(&site, file);
  return level == kVlogDefaultLevel ? default_vlog_level : level;
}

class VlogTest : public LogOutputTest {};

TEST_F(VlogTest, WithoutRulesLevelZeroLogsAndOneDoesNot) {
  VLOG(0) << "shown";
  int evaluated = 0;
  VLOG(1) << "hidden" << ++evaluated;
  EXPECT_EQ(evaluated, 0);
  const std::vector<android_log::Entry> expected = {
      {4, "native", "vlog_is_on_test.cc:" + std::to_string(__LINE__ - 5) + " shown\n"}};
  EXPECT_EQ(android_log::Captured(), expected);
}

TEST_F(VlogTest, RulesGiveModulesTheirLevels) {
  // Newest rule first: the last one set wins where several match.
  ParseVmodule("vmodule", "foo*=2,x/bar*=3,exact=4,q?x=5,deep/*/path=6,lib/*=7,-1=8");
  struct Case {
    const char* file;
    int level;
  } cases[] = {
      {"x/foobar.cc", 2},    // glob on the module name
      {"dir/foo-inl.h", 2},  // "-inl" dropped: module "foo"
      {"dir/foo.pb.cc", 2},  // module ends at the first '.'
      {"x/barista.cc", 3},   // pattern with '/' against the path up to the module
      {"y/barista.cc", 0},   // ... so another directory does not match
      {"exact", 4},          // no '/' and no '.'
      {"a/exact.cc", 4},      {"a/exactly.cc", 0},     {"q1x.cc", 5},  // '?' is one character
      {"q12x.cc", 0},         {"deep/a/b/path.cc", 6},                 // '*' spans '/'
      {"lib/any/thing.h", 7}, {"-inl.cc", 0},  // exactly "-inl": module is empty
      {"a/-1.cc", 8},         {"unrelated.cc", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelOf(c.file), c.level) << c.file;
}

TEST(GlobMatchTest, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"a*", "", false},     {"**", "", true},       {"a?c", "abc", true}, {"a?c", "ac", false},
      {"*", "", true},       {"*c", "abc", true},    {"a*c", "ac", true},  {"a*c*", "abcd", true},
      {"a*b", "acc", false}, {"abc", "abcd", false}, {"", "", true},       {"*a*a", "aaa", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobMatch(c.pattern, std::strlen(c.pattern), c.text, std::strlen(c.text)), c.match)
        << c.pattern << " / " << c.text;
  }
}

TEST(SetModuleVlogLevelTest, ReportsAndUpdatesTheMatchingRule) {
  EXPECT_EQ(SetModuleVlogLevel("foo*", 1), 0);    // new rule, default before
  EXPECT_EQ(SetModuleVlogLevel("foobar", 3), 1);  // covered by "foo*": no rule added
  EXPECT_EQ(LevelOf("foobar.cc"), 1);             // "foo*" unchanged
  EXPECT_EQ(SetModuleVlogLevel("foo*", 4), 1);    // exact pattern: updated
  EXPECT_EQ(LevelOf("foobar.cc"), 4);
}

TEST(SetModuleVlogLevelTest, LevelsAreClampedAndNeverMeanDefault) {
  SetModuleVlogLevel("low", -32768);
  SetModuleVlogLevel("high", 1 << 20);
  EXPECT_EQ(LevelOf("low.cc"), -kVlogMaxLevel);
  EXPECT_EQ(LevelOf("high.cc"), kVlogMaxLevel);
}

TEST(ParseVmoduleTest, APatternRunsFromTheCommaToTheNextEquals) {
  EXPECT_TRUE(ParseVmodule("vmodule", "a=1,b,c=3,d=x,e=5"));
  EXPECT_EQ(LevelOf("a.cc"), 1);
  EXPECT_EQ(LevelOf("b,c.cc"), 3);  // "b,c" is one pattern
  EXPECT_EQ(LevelOf("d.cc"), 0);    // level did not parse
  EXPECT_EQ(LevelOf("e.cc"), 5);
}

bool SiteOn(int level) { return VLOG_IS_ON(level); }

TEST(VlogSiteTest, SiteWordsAreRecomputedAfterANewEpoch) {
  EXPECT_TRUE(SiteOn(0));
  EXPECT_FALSE(SiteOn(2));  // the site now caches the default level
  SetModuleVlogLevel("vlog_is_on_test", 2);
  EXPECT_TRUE(SiteOn(2));
  SetModuleVlogLevel("vlog_is_on_test", -1);
  EXPECT_FALSE(SiteOn(0));
}

}  // namespace
}  // namespace base_logging
