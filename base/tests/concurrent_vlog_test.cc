// Many threads use one VLOG site for the first time at once, while another
// thread adds rules (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/vlog_is_on.h"

namespace base_logging {
namespace {

bool SharedSiteOn(int level) { return VLOG_IS_ON(level); }

TEST(ConcurrentVlogTest, FirstUseOfOneSiteFromManyThreads) {
  std::atomic<bool> go{false};
  std::atomic<int> on_at_zero{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < 200; ++i) {
        if (SharedSiteOn(0)) on_at_zero.fetch_add(1);
        SharedSiteOn(3);
      }
    });
  }
  threads.emplace_back([&] {
    while (!go.load()) {
    }
    for (int i = 0; i < 50; ++i) SetModuleVlogLevel(("other" + std::to_string(i)).c_str(), 1);
  });
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(on_at_zero.load(), 8 * 200);
  EXPECT_FALSE(SharedSiteOn(3));
}

}  // namespace
}  // namespace base_logging
