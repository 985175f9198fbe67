// Raw-log prefix, basename and formatted append, the log bridge, and stack
// dumps (also from a fatal raw line, in a death test).
#include "base/raw_log_hooks.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "base/logging.h"
#include "base/stack_trace.h"
#include "base/tests/log_test_support.h"

namespace base_logging {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The cursor moves forward and the size shrinks by the same number of characters, so that the
// message text can be written right behind the prefix. Date, hour and minute are fixed zeros, and
// the thread id is padded to seven places.
TEST(RawLogPrefixTest, HasTheFixedShapeAndAdvancesTheBuffer) {
  char buffer[200];
  char* cursor = buffer;
  int size = sizeof buffer;
  ASSERT_TRUE(RawLogPrefixHook(WARNING, "some/dir/zone.cc", 132, &cursor, &size));
  const std::string prefix(buffer, cursor);
  EXPECT_EQ(size, static_cast<int>(sizeof buffer - prefix.size()));
  char tid[16];
  std::snprintf(tid, sizeof tid, "%7u", static_cast<unsigned>(syscall(SYS_gettid)));
  EXPECT_THAT(prefix, MatchesRegex(std::string("W0000 00:00:[0-9]{10,}\\.[0-9]{6} ") + tid +
                                   " zone\\.cc:132] RAW: "));
}

// Out-of-range severities are not clamped here, unlike in the log bridge: 7 and -1 both give U.
TEST(RawLogPrefixTest, FirstLetterOfTheSeverityOrU) {
  for (const auto& [severity, letter] :
       {std::pair{INFO, 'I'}, {WARNING, 'W'}, {ERROR, 'E'}, {FATAL, 'F'}, {7, 'U'}, {-1, 'U'}}) {
    char buffer[200];
    char* cursor = buffer;
    int size = sizeof buffer;
    RawLogPrefixHook(severity, "f", 1, &cursor, &size);
    EXPECT_EQ(buffer[0], letter) << severity;
  }
}

// Whichever separator comes last decides, so the two kinds can be mixed in one path. A trailing
// separator gives an empty name.
TEST(RawLogBasenameTest, AfterTheLastSlashOrBackslash) {
  for (const auto& [path, expected] : {std::pair{"a\\b/c.cc", "c.cc"},
                                       {"a/b\\c.cc", "c.cc"},
                                       {"abc", "abc"},
                                       {"dir/", ""},
                                       {"", ""}}) {
    EXPECT_STREQ(RawLogBasename(path, std::strlen(path)), expected) << path;
  }
}

TEST(AppendFormattedTest, AdvancesOnlyWhenTheTextFits) {
  char buffer[8];
  char* cursor = buffer;
  int size = sizeof buffer;
  AppendFormatted(&cursor, &size, "%s", "abc");
  EXPECT_EQ(cursor, buffer + 3);
  EXPECT_EQ(size, 5);
  // The five bytes left take "1234" and the terminator. Cursor and size stay put, so a further
  // append would start at offset 3 and overwrite the cut text.
  AppendFormatted(&cursor, &size, "%d", 1234567);  // 7 characters into 5
  EXPECT_EQ(cursor, buffer + 3);
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(buffer, "abc1234");  // the cut text stays
}

class LogBridgeTest : public LogOutputTest {};

// The place shown is the one passed in, not that of the bridge's own logging code. Severity 5 is
// written like ERROR and -2 like INFO.
TEST_F(LogBridgeTest, ShowsTheCallersPlaceAndClampsTheSeverity) {
  for (const auto& [severity, priority] : {std::pair{5, 6}, {-2, 4}, {WARNING, 5}}) {
    android_log::Clear();
    LogAbslInternalMessage(severity, "absl/time/clock.cc", 77, "text");
    const std::vector<android_log::Entry> expected = {{priority, "native", "clock.cc:77 text\n"}};
    EXPECT_EQ(android_log::Captured(), expected) << severity;
  }
}

TEST_F(LogBridgeTest, AbseilsInternalMessagesReachTheLog) {
  InstallInternalLogFunction();
  ABSL_INTERNAL_LOG(ERROR, "from inside");
  ASSERT_EQ(android_log::Captured().size(), 1u);
  // The 3 leads from this __LINE__ back to the ABSL_INTERNAL_LOG line, so it changes with any line
  // added or removed between them.
  EXPECT_EQ(android_log::Captured()[0].text,
            "raw_log_hooks_test.cc:" + std::to_string(__LINE__ - 3) + " from inside\n");
}

// The argument must be the vector handed to DumpStackTrace; each line is copied into it.
void CollectLines(const char* text, void* arg) {
  static_cast<std::vector<std::string>*>(arg)->push_back(text);
}

// Must keep a frame of its own, because the test looks for its name in the first line. A skip
// count of 0 thus starts at the caller of DumpStackTrace.
__attribute__((noinline)) void DumpHere(std::vector<std::string>* lines) {
  DumpStackTrace(0, CollectLines, lines);
  asm volatile("");  // keeps the call from becoming a tail call
}

TEST(StackTraceTest, OneSymbolisedLinePerFrameInnermostFirst) {
  std::vector<std::string> lines;
  DumpHere(&lines);
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_THAT(line, MatchesRegex("    @ [ 0-9a-fx]{10,}  .+\n"));
  EXPECT_THAT(lines[0], HasSubstr("DumpHere"));
  EXPECT_THAT(lines[1], HasSubstr("OneSymbolisedLinePerFrameInnermostFirst"));
  EXPECT_LE(lines.size(), 32u);
}

TEST(StackTraceTest, AnAddressWithoutSymbol) {
  char line[1024];
  // The address is right-aligned in ten columns: four blanks and the six characters of 0x1234.
  FormatStackTraceLine(reinterpret_cast<const void*>(0x1234), line, sizeof line);
  EXPECT_STREQ(line, "    @     0x1234  (unknown)\n");
  char short_line[12];
  FormatStackTraceLine(reinterpret_cast<const void*>(0x1234), short_line, sizeof short_line);
  // Twelve bytes hold eleven characters and the terminator, so the line ends inside the address
  // and has no line feed.
  EXPECT_STREQ(short_line, "    @     0");  // cut at the buffer
}

TEST(StackTraceTest, TextBeginsWithItsTitle) {
  const std::string text = CurrentStackTraceText();
  EXPECT_THAT(text, StartsWith("Stack trace:\n    @ "));
  EXPECT_THAT(text, HasSubstr("TextBeginsWithItsTitle"));
}

class RawLogDeathTest : public LogOutputTest {};

// The hooks are installed inside the statement, so only the child's Abseil is changed. The first
// frame must be the abort hook, which shows where the dump comes from; the repeated group lets any
// number of frames lie between it and the test body.
TEST_F(RawLogDeathTest, FatalRawLineDumpsTheStackAndAborts) {
  EXPECT_DEATH(
      {
        InstallRawLogHooks();
        ABSL_RAW_CHECK(1 + 1 == 3, "arithmetic");
      },
      ContainsRegex("F0000 00:00:[0-9]+\\.[0-9]{6} +[0-9]+ raw_log_hooks_test\\.cc:[0-9]+] RAW: "
                    "Check 1 \\+ 1 == 3 failed: arithmetic\n"
                    "    @ +0x[0-9a-f]+  base_logging::RawLogAbortHook\\(\\)\n"
                    "(    @ .*\n)*"
                    "    @ +0x[0-9a-f]+  .*FatalRawLineDumpsTheStackAndAborts"));
}

}  // namespace
}  // namespace base_logging
