#include <android/klog.h>
#include <android/log.h>
#include <android/log_capture.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using android_log::Entry;

class AndroidLogTest : public ::testing::Test {
 protected:
  void SetUp() override { android_log::Clear(); }
};

TEST_F(AndroidLogTest, RecordsWritePrintAndKernelLinesInOrder) {
  __android_log_write(ANDROID_LOG_INFO, "native", "plain text");
  __android_log_print(ANDROID_LOG_ERROR, "vonkeltool", "value i:%d, value:%d\n", 3, -11);
  klog_write(3, "<3>libdyfeature: %s\n", "open ok");
  __android_log_write(ANDROID_LOG_WARN, nullptr, nullptr);

  // Priorities 4, 6 and 5 are info, error and warn, while the kernel line's 3 is its level.
  // Trailing newlines survive in the record, and null tag and text become empty strings.
  const std::vector<Entry> expected = {
      {4, "native", "plain text"},
      {6, "vonkeltool", "value i:3, value:-11\n"},
      {3, "kernel", "<3>libdyfeature: open ok\n"},
      {5, "", ""},
  };
  EXPECT_EQ(android_log::Captured(), expected);
}

TEST_F(AndroidLogTest, KeepsErrno) {
  errno = EAGAIN;
  __android_log_print(ANDROID_LOG_DEBUG, "t", "%s", "x");
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(AndroidLogTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) __android_log_print(ANDROID_LOG_INFO, "t", "%d %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads times 250 entries. Their order is not fixed, so only the count is checked.
  EXPECT_EQ(android_log::Captured().size(), 1000u);
}

TEST(AndroidLogFileTest, WritesOneLogcatLinePerEntryToTheNamedFile) {
  char path[] = "/tmp/android_log_testXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // A fresh process opens the sink on its first entry, so run the writes there.
  ASSERT_EXIT(
      {
        setenv("ANDROID_LOG_FILE", path, 1);
        __android_log_write(ANDROID_LOG_ERROR, "tag", "first line\n");
        klog_write(3, "second");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(path);
  // Two lines, although the first entry ends in a newline itself: the sink adds no blank line.
  // Fatal because lines[0] and lines[1] are read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" E tag: first line"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" K kernel: second"), std::string::npos) << lines[1];
}

}  // namespace
