/*
 * Checks what one log message leaves on standard error, in the captured Android log, in a caller's
 * vector or string and in registered sinks. A message is written when it is destroyed: most tests
 * stream into a temporary that dies at the end of its statement, while those that set an output
 * target first use a named message in an inner block. The fixture clears the Android log before
 * each test, and the case loops clear it again for each row. Fatal messages end the process, so
 * they run in death-test children whose standard error is matched.
 */
#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/tests/log_test_support.h"

namespace base_logging {
namespace {

using android_log::Entry;
using ::testing::ElementsAre;
using ::testing::KilledBySignal;

using LogMessageTest = LogOutputTest;

// Severities outside the known range are clamped: -1 is written like INFO at Android priority 4,
// and 4 and 7 like ERROR at 6, without ending the process. The standard-error line carries no
// severity.
TEST_F(LogMessageTest, SeverityGivesPriorityAndOutputLines) {
  struct Case {
    int severity;
    int priority;
  };
  const Case cases[] = {
      {-1, 4}, {INFO, 4}, {WARNING, 5}, {ERROR, 6}, {4, 6}, {7, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.severity);
    android_log::Clear();
    StartStderrCapture();
    LogMessage("nlp/dir/file.cc", 53, c.severity).stream() << "No NN params";
    EXPECT_EQ(StopStderrCapture(), "native : file.cc:53 No NN params\n");
    EXPECT_THAT(android_log::Captured(),
                ElementsAre(Entry{c.priority, "native", "file.cc:53 No NN params\n"}));
  }
}

// The line feed is added whatever the text ends in, so text with its own gives two. A path ending
// in a slash has an empty basename, and its line starts with the colon.
TEST_F(LogMessageTest, LineIsBasenameLineBlankTextAndOneLineFeed) {
  struct Case {
    const char* file;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"plain.cc", "text", "plain.cc:7 text\n"},
      {"a/b/c.cc", "", "c.cc:7 \n"},
      {"a/b/c.cc", "ends in a line feed\n", "c.cc:7 ends in a line feed\n\n"},
      {"a/dir/", "x", ":7 x\n"},
  };
  for (const Case& c : cases) {
    android_log::Clear();
    StartStderrCapture();
    LogMessage(c.file, 7, WARNING).stream() << c.text;
    // The capture is rebuilt line by line; an empty line is too short to pass for an Android log
    // line, so the doubled line feed survives the filter.
    EXPECT_EQ(StopStderrCapture(), std::string("native : ") + c.line) << c.file;
    EXPECT_THAT(android_log::Captured(), ElementsAre(Entry{5, "native", c.line})) << c.file;
  }
}

TEST_F(LogMessageTest, StreamsOrdinaryValuesWithBasePrefix) {
  std::vector<std::string> out;
  {
    LogMessage message("f.cc", 1, INFO);
    message.SetOutputVector(&out);
    message << std::string("s=") << std::string("x");
    message.stream() << " " << 42 << " " << -7 << " " << 2.5 << " " << std::hex << 255 << " "
                     << 'c' << " " << static_cast<const void*>(nullptr) << " " << "cstr";
  }
  ASSERT_EQ(out.size(), 1u);
  // 255 after std::hex reads 0xff because the stream shows the base. The form of a null pointer
  // differs between standard libraries.
  EXPECT_THAT(out[0], ::testing::MatchesRegex("s=x 42 -7 2.5 0xff c (0|0x0|\\(nil\\)) cstr"));
}

// The vector is appended to and gets the bare text, without file, line or line feed.
TEST_F(LogMessageTest, OutputVectorTakesTheTextAndNothingIsWritten) {
  std::vector<std::string> out = {"earlier"};
  StartStderrCapture();
  {
    LogMessage message("a/f.cc", 3, ERROR);
    message.SetOutputVector(&out);
    message.stream() << "collected";
  }
  EXPECT_EQ(StopStderrCapture(), "");
  EXPECT_TRUE(android_log::Captured().empty());
  EXPECT_THAT(out, ElementsAre("earlier", "collected"));
}

// Unlike the vector, the string is overwritten ("old" is gone) and does not hold back the normal
// output.
TEST_F(LogMessageTest, OutputStringTakesTheTextAndOutputGoesOn) {
  std::string out = "old";
  StartStderrCapture();
  {
    LogMessage message("f.cc", 3, INFO);
    message.SetOutputString(&out);
    message.stream() << "both";
  }
  EXPECT_EQ(StopStderrCapture(), "native : f.cc:3 both\n");
  EXPECT_EQ(out, "both");
}

// Returns its argument so that it can be a streamed operand. The left side of << is evaluated
// first, so the message already exists when errno changes.
int SetErrnoTo(int value) {
  errno = value;
  return value;
}

// Each step sets a different errno value, so one left over from the step before cannot pass. In
// the first, the operand sets ENOENT, yet EIO must be back after the statement.
TEST_F(LogMessageTest, LoggingKeepsErrno) {
  StartStderrCapture();
  errno = EIO;
  LOG(INFO) << "errno set to " << SetErrnoTo(ENOENT);
  EXPECT_EQ(errno, EIO);
  errno = EACCES;
  LOG(ERROR) << StrError(EBADF);
  EXPECT_EQ(errno, EACCES);
  errno = EPERM;
  WriteToAndroidLogAndStderr(WARNING, -1, "native", "direct\n");
  EXPECT_EQ(errno, EPERM);
  StopStderrCapture();
}

// The suffix goes behind the text although it is requested before streaming, and the operand's
// errno = 0 does not reach it: "open", "0", then the text for ENOENT and its number 2.
TEST_F(LogMessageTest, ErrnoSuffixUsesErrnoAtConstruction) {
  std::string out;
  StartStderrCapture();
  errno = ENOENT;
  {
    LogMessage message("f.cc", 9, ERROR);
    message.SetOutputString(&out);
    message.AppendErrnoText();
    message.stream() << "open" << SetErrnoTo(0);
  }
  StopStderrCapture();
  EXPECT_EQ(out, "open0: " + StrError(ENOENT) + " [2]");
}

TEST(StrErrorTest, KnownAndUnknownNumbers) {
  EXPECT_EQ(StrError(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(StrError(123456), "Unknown error 123456");
  EXPECT_EQ(StrError(-5), "Unknown error -5");
}

// Verbosity moves only INFO: priority 4 up to verbosity 0, 3 at 1, and 2 from there on, so 5 gives
// 2 as well.
TEST_F(LogMessageTest, InfoPriorityFollowsVerbosity) {
  struct Case {
    int severity;
    int verbosity;
    int priority;
  };
  const Case cases[] = {
      {INFO, -1, 4}, {INFO, 0, 4}, {INFO, 1, 3}, {INFO, 2, 2}, {INFO, 5, 2},
      {WARNING, 2, 5}, {ERROR, 1, 6},
  };
  StartStderrCapture();
  for (const Case& c : cases) {
    android_log::Clear();
    WriteToAndroidLogAndStderr(c.severity, c.verbosity, "native", "x\n");
    EXPECT_THAT(android_log::Captured(), ElementsAre(Entry{c.priority, "native", "x\n"}))
        << c.severity << "/" << c.verbosity;
  }
  StopStderrCapture();
}

TEST(SeverityNameTest, NamesAndUnknown) {
  EXPECT_STREQ(SeverityName(INFO), "INFO");
  EXPECT_STREQ(SeverityName(WARNING), "WARNING");
  EXPECT_STREQ(SeverityName(ERROR), "ERROR");
  EXPECT_STREQ(SeverityName(FATAL), "FATAL");
  EXPECT_STREQ(SeverityName(-1), "UNKNOWN");
  EXPECT_STREQ(SeverityName(4), "UNKNOWN");
}

// The counter stops at the limit instead of counting on: four calls with limit 2 leave it at 2, so
// repeated calls cannot overflow it.
TEST(CountLogOccurrenceTest, TrueWhileBelowLimit) {
  int counter = 0;
  EXPECT_TRUE(CountLogOccurrence(&counter, 2));
  EXPECT_TRUE(CountLogOccurrence(&counter, 2));
  EXPECT_FALSE(CountLogOccurrence(&counter, 2));
  EXPECT_FALSE(CountLogOccurrence(&counter, 2));
  EXPECT_EQ(counter, 2);
  int never = 0;
  EXPECT_FALSE(CountLogOccurrence(&never, 0));
  EXPECT_EQ(never, 0);
}

// Records what the sinks are given; logging from Send shows re-entry.
class RecordingSink : public LogSink {
 public:
  explicit RecordingSink(bool log_from_send) : log_from_send_(log_from_send) {}
  void Send(const LogRecord& record) override {
    records.push_back({record.file, record.basename, record.line, record.severity,
                       record.verbosity, std::string(record.text)});
    // The flag never changes, so if this message were handed to the sinks too, Send would call
    // itself without end.
    if (log_from_send_) LOG(WARNING) << "from the sink";
  }

  struct Seen {
    std::string file;
    std::string basename;
    int line;
    int severity;
    int verbosity;
    std::string text;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> records;

 private:
  bool log_from_send_;
};

TEST_F(LogMessageTest, SinksSeeTheRecordWithRelativePath) {
  RecordingSink sink(false);
  AddLogSink(&sink);
  StartStderrCapture();
  // Has to stay directly above the LOG statement, whose line number it works out.
  const int line = __LINE__ + 1;
  LOG(ERROR) << "to the sink";
  LogMessage("x/y.cc", 4, 9).stream() << "clamped";
  StopStderrCapture();
  // The sink is registered by address and lives in this test's frame, so it must be removed before
  // the test returns. The message after this must add no third record.
  RemoveLogSink(&sink);
  LOG(INFO) << "after removal";
  EXPECT_THAT(sink.records,
              ElementsAre(RecordingSink::Seen{"base/tests/log_message_test.cc",
                                              "log_message_test.cc", line, ERROR, -1,
                                              "to the sink"},
                          RecordingSink::Seen{"x/y.cc", "y.cc", 4, ERROR, -1, "clamped"}));
}

TEST_F(LogMessageTest, SinkThatLogsDoesNotReenterTheSinks) {
  RecordingSink sink(true);
  AddLogSink(&sink);
  StartStderrCapture();
  LogMessage("s.cc", 1, INFO).stream() << "outer";
  const std::string err = StopStderrCapture();
  RemoveLogSink(&sink);
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].text, "outer");
  EXPECT_THAT(err, ::testing::HasSubstr("from the sink\n"));
}

using LogMessageDeathTest = LogOutputTest;

TEST_F(LogMessageDeathTest, FatalWritesBothOutputsTerminatingAndAborts) {
  EXPECT_EXIT(FatalLogMessage("a/f.cc", 9).stream() << "boom", KilledBySignal(SIGABRT),
              FatalOutput("f.cc:9 boom"));
  const int line = __LINE__ + 1;
  EXPECT_EXIT(LOG(FATAL) << "via LOG", KilledBySignal(SIGABRT),
              FatalOutput("log_message_test.cc:" + std::to_string(line) + " via LOG"));
}

// Runs in a fresh process (the death-test child), whose first message reads
// the time zone; a zone that cannot be read sets errno on the way.
TEST_F(LogMessageDeathTest, OperandsSeeErrnoOfBeforeTheStatement) {
  // The operand errno is read after the constructor has run, so it prints 5 (EIO) only if the
  // constructor restores what it disturbed. TZ changes in the child alone.
  EXPECT_EXIT(
      {
        setenv("TZ", ":/nonexistent/zone", 1);
        errno = EIO;
        LogMessage("f.cc", 2, INFO).stream() << "errno " << errno;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr("native : f.cc:2 errno 5\n"));
}

TEST_F(LogMessageDeathTest, FixedSourcePlaceIsReported) {
  EXPECT_EXIT(LOG_AT(FATAL, "nlp/x/fml-parser.cc", 48) << "bad", KilledBySignal(SIGABRT),
              FatalOutput("fml-parser.cc:48 bad"));
}

TEST_F(LogMessageDeathTest, PlainMessageOfSeverityFatalAborts) {
  EXPECT_EXIT(LogMessage("g.cc", 12, FATAL).stream() << "plain", KilledBySignal(SIGABRT),
              FatalOutput("g.cc:12 plain"));
}

// A vector normally takes the text in place of the outputs, but here the process ends before it
// can be read. It is declared before the message so that it outlives the message's destructor.
TEST_F(LogMessageDeathTest, FatalWithOutputVectorStillWritesItsTextAndAborts) {
  EXPECT_EXIT(
      {
        std::vector<std::string> out;
        FatalLogMessage message("h.cc", 1);
        message.SetOutputVector(&out);
        message.stream() << "not lost";
      },
      KilledBySignal(SIGABRT), FatalOutput("h.cc:1 not lost"));
}

}  // namespace
}  // namespace base_logging
