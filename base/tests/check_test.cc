/*
 * Tests the CHECK macros at three levels: the text built for a failed comparison, the comparison
 * functions that return such a text or null, and the macros themselves, whose failure must end the
 * process with SIGABRT. The failing macros run inside EXPECT_EXIT, in a child process, so the test
 * process goes on with its own variables unchanged. Where the reported place matters, it comes
 * from __LINE__ or from the file and line given to the _AT forms.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "base/tests/log_test_support.h"

namespace base_logging {
namespace {

using ::testing::ContainsRegex;
using ::testing::KilledBySignal;

// The failure text of a comparison, as the fatal message receives it.
template <typename A, typename B>
std::string FailureText(const A& a, const B& b, const char* expression) {
  // The text is allocated for the caller, so the unique_ptr frees it after the copy is returned.
  std::unique_ptr<std::string> text(MakeCheckOpText(a, b, expression));
  return *text;
}

TEST(CheckOpTextTest, FormatsOperandsByType) {
  const char c = 'b';
  // 10 is a control character, so the text must show its number instead of putting a line break
  // into the message.
  const char line_feed = 10;
  const signed char minus = -3;
  const unsigned char high = 200;
  const unsigned char printable = 'Z';
  EXPECT_EQ(FailureText(c, 'a', "c == 'a'"), "c == 'a' ('b' vs. 'a')");
  EXPECT_EQ(FailureText(line_feed, 'a', "c == 'a'"), "c == 'a' (char value 10 vs. 'a')");
  // Each character type keeps its own sign: -3 stays negative and 200 stays above 127.
  EXPECT_EQ(FailureText(minus, high, "s == u"), "s == u (char value -3 vs. char value 200)");
  EXPECT_EQ(FailureText(printable, ' ', "u == b"), "u == b ('Z' vs. ' ')");
  EXPECT_EQ(FailureText(5, 3, "i < n"), "i < n (5 vs. 3)");
  // Converted to a common 32-bit type, both operands would be equal; the text must show each in
  // its own type.
  EXPECT_EQ(FailureText(-1, 4294967295u, "a == b"), "a == b (-1 vs. 4294967295)");
  EXPECT_EQ(FailureText(0.5, 1.0, "x >= y"), "x >= y (0.5 vs. 1)");
  EXPECT_EQ(FailureText(std::string("ab"), "cd", "s == t"), "s == t (ab vs. cd)");
  // Plain char counts as the unsigned byte it is on the phone.
  const char high_byte = '\xc3';
  EXPECT_EQ(FailureText(high_byte, 'a', "c == 'a'"), "c == 'a' (char value 195 vs. 'a')");
  const char* text = "cd";
  const char* no_text = nullptr;
  // The printed form of a null pointer depends on the C++ library, so the pattern accepts three
  // spellings.
  EXPECT_THAT(FailureText(text, no_text, "s == t"),
              ::testing::MatchesRegex("s == t \\(cd vs\\. (0|0x0|\\(nil\\))\\)"));
  // A null pointer variable prints as a pointer value, while the literal prints as the word
  // nullptr.
  EXPECT_THAT(FailureText(no_text, nullptr, "s != nullptr"),
              ::testing::MatchesRegex("s != nullptr \\((0|0x0|\\(nil\\)) vs\\. nullptr\\)"));
  int object = 0;
  EXPECT_THAT(FailureText(&object, nullptr, "p == nullptr"),
              ::testing::MatchesRegex("p == nullptr \\(0x[0-9a-f]+ vs\\. nullptr\\)"));
}

// True when the comparison failed; frees the failure text.
bool Fails(CheckOpResult result) {
  const std::unique_ptr<std::string> text(result.text);
  return text != nullptr;
}

// The pairs of equal values tell the strict comparisons from the inclusive ones: 2 against 2 must
// hold for LE and GE and fail for LT, GT and NE.
TEST(CheckOpTest, ComparisonsHoldOrFail) {
  EXPECT_FALSE(Fails(CheckEQImpl(1, 1, "")));
  EXPECT_TRUE(Fails(CheckEQImpl(1, 2, "")));
  EXPECT_FALSE(Fails(CheckNEImpl(1, 2, "")));
  EXPECT_TRUE(Fails(CheckNEImpl(2, 2, "")));
  EXPECT_FALSE(Fails(CheckLEImpl(2, 2, "")));
  EXPECT_TRUE(Fails(CheckLEImpl(3, 2, "")));
  EXPECT_FALSE(Fails(CheckLTImpl(1, 2, "")));
  EXPECT_TRUE(Fails(CheckLTImpl(2, 2, "")));
  EXPECT_FALSE(Fails(CheckGEImpl(2.0, 2.0, "")));
  EXPECT_TRUE(Fails(CheckGEImpl(1.5, 2.0, "")));
  EXPECT_FALSE(Fails(CheckGTImpl(3, 2, "")));
  EXPECT_TRUE(Fails(CheckGTImpl(2, 2, "")));
  // Unsigned operands compare as unsigned.
  const uint32_t max = 4294967295u;
  // Compared as signed 32-bit values this would be -1 <= 0 and hold, so the expected failure
  // proves the unsigned comparison.
  EXPECT_TRUE(Fails(CheckLEImpl(max, 0u, "")));
  int object = 0;
  EXPECT_FALSE(Fails(CheckNEImpl(&object, nullptr, "")));
  EXPECT_TRUE(Fails(CheckEQImpl(&object, nullptr, "")));
}

TEST(CheckTest, PassingChecksEvaluateOperandsOnceAndStreamNothing) {
  int evaluations = 0;
  int streamed = 0;
  // Returns 1, 2, 3 and so on, one step per evaluation. The seven checks below therefore see 1 to
  // 7, with LE at its limit (4 <= 4) and GE at its limit (6 >= 6); an operand evaluated twice
  // would push the final count past 7.
  auto next = [&evaluations] { return ++evaluations; };
  auto stream_side_effect = [&streamed] { return ++streamed; };
  CHECK(next() == 1) << stream_side_effect();
  CHECK_EQ(next(), 2) << stream_side_effect();
  CHECK_NE(next(), 0);
  CHECK_LE(next(), 4);
  CHECK_LT(next(), 6);
  CHECK_GE(next(), 6);
  CHECK_GT(next(), 6);
  EXPECT_EQ(evaluations, 7);
  // The operands after << must not run at all when the check holds.
  EXPECT_EQ(streamed, 0);
}

// The branches stand without braces on purpose: a macro that expanded to an open if would capture
// the else, and took_else would stay false.
TEST(CheckTest, ChecksNestInIfElse) {
  bool took_else = false;
  if (false)
    CHECK(false);
  else
    took_else = true;
  EXPECT_TRUE(took_else);
}

using CheckDeathTest = LogOutputTest;

TEST_F(CheckDeathTest, ComparisonFailureLogsBothValuesAndAborts) {
  const int i = 5;
  const int n = 3;
  // The expected line number is counted from here, so the EXPECT_EXIT statement must stay on the
  // very next line.
  const int line = __LINE__ + 1;
  // With nothing streamed, the message still ends in the blank that separates it from streamed
  // text.
  EXPECT_EXIT(CHECK_LT(i, n), KilledBySignal(SIGABRT),
              FatalOutput("check_test.cc:" + std::to_string(line) +
                          " Check failed: i < n (5 vs. 3) "));
}

TEST_F(CheckDeathTest, StreamedTextFollowsAfterOneBlank) {
  const char c = 'b';
  int line = __LINE__ + 1;
  EXPECT_EXIT(CHECK_EQ(c, 'a') << "extra " << 7, KilledBySignal(SIGABRT),
              FatalOutput("check_test.cc:" + std::to_string(line) +
                          " Check failed: c == 'a' ('b' vs. 'a') extra 7"));
  const bool ready = false;
  line = __LINE__ + 1;
  EXPECT_EXIT(CHECK(ready) << "not ready", KilledBySignal(SIGABRT),
              FatalOutput("check_test.cc:" + std::to_string(line) +
                          " Check failed: ready not ready"));
}

TEST_F(CheckDeathTest, FailingOperandsAreEvaluatedOnce) {
  int x = 0;
  // The first evaluation makes x 1. Evaluating the operand again for the message would show 2, so
  // the pattern insists on 1.
  EXPECT_EXIT(CHECK_EQ(++x, 5), KilledBySignal(SIGABRT),
              ContainsRegex("Check failed: \\+\\+x == 5 \\(1 vs\\. 5\\) "));
}

TEST_F(CheckDeathTest, PointerAgainstNullptr) {
  int object = 0;
  int* p = &object;
  EXPECT_EXIT(CHECK_EQ(p, nullptr), KilledBySignal(SIGABRT),
              ContainsRegex("Check failed: p == nullptr \\(0x[0-9a-f]+ vs\\. nullptr\\) "));
}

// Operands that are macros keep their source text.
void FailOnErrnoEq() {
  // EIO is 5 on Linux, which is the left value expected in the failure text.
  errno = EIO;
  CHECK_EQ(errno, 0);
}
void FailOnErrnoCondition() {
  errno = EIO;
  CHECK(errno == 0) << "after";
}
void FailOnIntMaxAt() { CHECK_LT_AT("lib/f.cc", 3, INT_MAX, 0); }

TEST_F(CheckDeathTest, ExpressionTextIsTheSourceText) {
  struct Case {
    void (*check)();
    const char* text;
  };
  // Each text ends in the line feed, so it also fixes the end of the message: a blank comes before
  // the line feed when nothing is streamed, and none after streamed text.
  const Case cases[] = {
      {FailOnErrnoEq, " Check failed: errno == 0 (5 vs. 0) \n"},
      {FailOnErrnoCondition, " Check failed: errno == 0 after\n"},
      {FailOnIntMaxAt, "f.cc:3 Check failed: INT_MAX < 0 (2147483647 vs. 0) \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.check(), KilledBySignal(SIGABRT), ::testing::HasSubstr(c.text)) << c.text;
  }
}

TEST_F(CheckDeathTest, FixedSourcePlaceIsReported) {
  const int size = 0;
  EXPECT_EXIT(CHECK_GE_AT("lib/some-file.cc", 259, size, 1) << "why", KilledBySignal(SIGABRT),
              FatalOutput("some-file.cc:259 Check failed: size >= 1 (0 vs. 1) why"));
  EXPECT_EXIT(CHECK_AT("lib/other.h", 34, size > 0), KilledBySignal(SIGABRT),
              FatalOutput("other.h:34 Check failed: size > 0 "));
}

}  // namespace
}  // namespace base_logging
