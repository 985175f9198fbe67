// Verbose logging: module names, glob rules, rule updates, vmodule parsing,
// and site words that follow new epochs. Each test runs in a process of its
// own (rules are never removed).
#include "base/vlog_is_on.h"

#include <android/log_capture.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

// Glob matching by its definition, as a table over prefixes: '*' matches
// any run of characters, '?' exactly one, anything else itself.
bool ReferenceGlob(const std::string& pattern, const std::string& text) {
  std::vector<std::vector<bool>> match(pattern.size() + 1,
                                       std::vector<bool>(text.size() + 1, false));
  match[0][0] = true;
  for (size_t i = 1; i <= pattern.size(); ++i) {
    for (size_t j = 0; j <= text.size(); ++j) {
      const char c = pattern[i - 1];
      if (c == '*') {
        match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
      } else {
        match[i][j] = j > 0 && match[i - 1][j - 1] && (c == '?' || c == text[j - 1]);
      }
    }
  }
  return match[pattern.size()][text.size()];
}

// Every string of up to max_length characters of alphabet.
std::vector<std::string> AllStrings(const std::string& alphabet, size_t max_length) {
  std::vector<std::string> all = {""};
  for (size_t begin = 0; all[begin].size() < max_length; ++begin) {
    for (const char c : alphabet) all.push_back(all[begin] + c);
  }
  return all;
}

TEST(GlobMatchTest, AgreesWithTheDefinitionOnModuleNamesAndPaths) {
  // Module names and paths hold no '*'; a '*' in the text would be taken as
  // an equal character first.
  const std::vector<std::string> patterns = AllStrings("ab*?", 5);
  const std::vector<std::string> texts = AllStrings("ab/", 5);
  for (const std::string& pattern : patterns) {
    for (const std::string& text : texts) {
      ASSERT_EQ(GlobMatch(pattern.data(), pattern.size(), text.data(), text.size()),
                ReferenceGlob(pattern, text))
          << "'" << pattern << "' / '" << text << "'";
    }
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

// The site word of a rule's level, written from the description alone: the
// level clamped to +-32767, its low 16 bits in the high half, the epoch's low
// 16 bits in the low half, all in unsigned 32 bits.
uint32_t ModelSiteWord(int level, uint32_t epoch) {
  const int clamped = level > 32767 ? 32767 : level < -32767 ? -32767 : level;
  return ((static_cast<uint32_t>(clamped) & 0xffffu) << 16) | (epoch & 0xffffu);
}

TEST(VlogSiteTest, SiteWordsMatchTheModelAcrossLevelsAndEpochs) {
  const int levels[] = {INT32_MIN, -65536, -32769, -32768, -32767, -256, -2, -1, 0, 1,
                        2,         255,    256,    32766,  32767,  32768, 65535, 65536, INT32_MAX};
  const uint32_t epochs[] = {1, 2, 0xfffe, 0xffff, 0x10000, 0x10001, 0xfffffffe};
  int rule = 0;
  for (const uint32_t start : epochs) {
    for (const int level : levels) {
      vlog_epoch.store(start);
      const std::string module = "model" + std::to_string(rule++);
      SetModuleVlogLevel(module.c_str(), level);
      const uint32_t epoch = vlog_epoch.load();
      const std::string file = "dir/" + module + ".cc";
      std::atomic<int32_t> site{kVlogSiteInitial};
      const uint32_t expected = ModelSiteWord(level, epoch);
      EXPECT_EQ(InitVlogSite(&site, file.c_str()), static_cast<int16_t>(expected >> 16)) << level;
      EXPECT_EQ(static_cast<uint32_t>(site.load()), expected) << level << " at " << epoch;
      const int clamped = static_cast<int16_t>(expected >> 16);
      for (const int n : {clamped - 1, clamped, clamped + 1}) {
        EXPECT_EQ(VlogSiteIsOn(&site, n, file.c_str()), clamped >= n) << level << " vs " << n;
      }
    }
  }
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
