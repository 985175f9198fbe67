// Logging from several threads while sinks come and go.
#include <android/log_capture.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/tests/log_test_support.h"

namespace base_logging {
namespace {

// Counts the records it receives. Writer threads may call Send at the same time, so the counter is
// atomic; relaxed order is enough because the test reads it only after joining the writers.
class CountingSink : public LogSink {
 public:
  void Send(const LogRecord&) override { received.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<int> received{0};
};

using ConcurrentLoggingTest = LogOutputTest;

// Four threads write 200 messages each, all 800 with different texts, while another thread keeps
// adding and removing a sink.
TEST_F(ConcurrentLoggingTest, EveryLineArrivesWholeWhileSinksChange) {
  constexpr int kThreads = 4;
  constexpr int kMessagesPerThread = 200;
  CountingSink steady;
  // Added before the first writer starts and removed after the last one ends, so this sink must
  // receive every message.
  AddLogSink(&steady);
  StartStderrCapture();
  std::atomic<bool> done{false};
  std::thread churn([&done] {
    while (!done.load()) {
      CountingSink passing;
      AddLogSink(&passing);
      // The sink is destroyed at the end of this round, so no Send may reach it once RemoveLogSink
      // has returned.
      RemoveLogSink(&passing);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop goes on changing its own t while the thread runs.
    writers.emplace_back([t] {
      for (int i = 0; i < kMessagesPerThread; ++i) {
        LogMessage("c.cc", 1, INFO).stream() << "thread " << t << " message " << i;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  // Set only after the writers have ended, so the sinks keep changing for as long as messages are
  // written.
  done.store(true);
  churn.join();
  StopStderrCapture();
  RemoveLogSink(&steady);

  EXPECT_EQ(steady.received.load(), kThreads * kMessagesPerThread);
  // The order of lines differs from run to run, so they are compared as a set. A torn or merged
  // line would leave an expected text missing.
  std::set<std::string> texts;
  for (const android_log::Entry& entry : android_log::Captured()) texts.insert(entry.text);
  ASSERT_EQ(texts.size(), static_cast<size_t>(kThreads * kMessagesPerThread));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kMessagesPerThread; ++i) {
      const std::string line =
          "c.cc:1 thread " + std::to_string(t) + " message " + std::to_string(i) + "\n";
      EXPECT_EQ(texts.count(line), 1u) << line;
    }
  }
}

}  // namespace
}  // namespace base_logging
