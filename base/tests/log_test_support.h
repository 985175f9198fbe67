// Helpers shared by the logging tests: a clean capture of the Android log and
// of standard error around one test, and matchers for the output of a FATAL
// message in a death test.
#ifndef BASE_TESTS_LOG_TEST_SUPPORT_H_
#define BASE_TESTS_LOG_TEST_SUPPORT_H_

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace base_logging {

class LogOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Android log stand-in then writes to standard error too, where
    // death-test matchers see it (children re-run SetUp).
    unsetenv("ANDROID_LOG_FILE");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    android_log::Clear();
  }

  static void StartStderrCapture() { ::testing::internal::CaptureStderr(); }

  // Returns what was written to standard error since StartStderrCapture(),
  // without the lines of the Android log stand-in (which also writes there).
  static std::string StopStderrCapture() {
    std::istringstream captured(::testing::internal::GetCapturedStderr());
    std::string own;
    std::string line;
    while (std::getline(captured, line)) {
      if (!IsAndroidLogLine(line)) own += line + "\n";
    }
    return own;
  }

 private:
  // A stand-in line starts "MM-DD HH:MM:SS.mmm ".
  static bool IsAndroidLogLine(const std::string& line) {
    static constexpr char kShape[] = "00-00 00:00:00.000 ";
    if (line.size() < sizeof kShape - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) return false;
    }
    return true;
  }
};

// Matches the standard-error output of a FATAL message whose output line is
// `line` (without its line feed): the Android log entry at priority F, the
// "native : " line exactly once, then the "terminating." entry.
inline ::testing::Matcher<const std::string&> FatalOutput(const std::string& line) {
  using ::testing::AllOf;
  using ::testing::HasSubstr;
  using ::testing::Truly;
  const std::string stderr_line = "native : " + line + "\n";
  return AllOf(HasSubstr(" F native: " + line + "\n"), HasSubstr(stderr_line),
               HasSubstr(" F native: terminating.\n"), Truly([stderr_line](const std::string& s) {
                 const size_t first = s.find("native : ");
                 return first != std::string::npos &&
                        s.find("native : ", first + 1) == std::string::npos &&
                        s.find(" F native: terminating.") > s.find(stderr_line);
               }));
}

}  // namespace base_logging

#endif  // BASE_TESTS_LOG_TEST_SUPPORT_H_
