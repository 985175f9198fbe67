// Millisecond clock, delay and random helpers over a virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fp_log.h"
#include "fp_platform.h"
#include "trusty/host_clock.h"

namespace {

// Advances by `step` nanoseconds on every read; fails when `failure` is set.
struct VirtualClock {
  int64_t now = 0;
  int64_t step = 0;
  int reads = 0;
  int64_t failure = 0;

  static int64_t Read(void* context) {
    VirtualClock* clock = static_cast<VirtualClock*>(context);
    // Counted before the failure check, so failed reads count too.
    ++clock->reads;
    if (clock->failure != 0) return clock->failure;
    // Returns the time before the step is added; the first read therefore yields the start value.
    int64_t value = clock->now;
    clock->now += clock->step;
    return value;
  }
};

class PlatformHelpersTest : public testing::Test {
 protected:
  void SetUp() override { trusty_set_clock(&VirtualClock::Read, &clock_); }
  // The installed clock points into this fixture and has to be removed before the fixture is
  // destroyed.
  void TearDown() override { trusty_set_clock(nullptr, nullptr); }
  VirtualClock clock_;
};

TEST_F(PlatformHelpersTest, TimeIsTruncatedToMilliseconds) {
  // 1,999,999 ns gives 1 ms, with no rounding up; the last row needs more than 32 bits.
  const std::array<std::pair<int64_t, int64_t>, 4> cases = {{
      {1999999, 1}, {0, 0}, {999999, 0}, {int64_t{5000000000123456}, int64_t{5000000000}},
  }};
  for (const auto& [nanoseconds, milliseconds] : cases) {
    clock_.now = nanoseconds;
    EXPECT_EQ(fp_get_time_ms(), milliseconds) << nanoseconds;
  }
}

TEST_F(PlatformHelpersTest, FailedClockLogsAndAnswersZero) {
  clock_.failure = -1;
  g_logFlag = 0;  // the failure line is written always
  testing::internal::CaptureStderr();
  EXPECT_EQ(fp_get_time_ms(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vextalTA::gettime failed!!!!! 0\n");
  g_logFlag = 1;
}

TEST_F(PlatformHelpersTest, DelayWaitsForMoreThanTheGivenMilliseconds) {
  clock_.step = 100000;  // 0.1 ms per read
  fp_delay_ms(0);
  // The start reads 0; the tenth read after it reaches 1.0 ms, the first whole millisecond above
  // 0.
  EXPECT_EQ(clock_.reads, 1 + 10);  // the start, then until 1 ms has passed

  clock_.reads = 0;
  clock_.now = 0;
  clock_.step = 1000000;
  fp_delay_ms(10);
  // At 10 ms the wait goes on, since the elapsed time must exceed 10; the eleventh read ends it.
  EXPECT_EQ(clock_.reads, 1 + 11);
}

TEST_F(PlatformHelpersTest, NegativeDelayReadsNoClock) {
  fp_delay_ms(-5);
  EXPECT_EQ(clock_.reads, 0);
}

TEST_F(PlatformHelpersTest, DelayEndsAcrossTheWrapOfTheLow32Bits) {
  clock_.now = (int64_t{0xFFFFFFFF} - 2) * 1000000;  // 3 ms before the wrap
  clock_.step = 1000000;
  fp_delay_ms(5);
  // The start is 0xFFFFFFFD in the low 32 bits. The sixth read gives 3 there, and 3 - 0xFFFFFFFD
  // modulo 2^32 is 6, more than 5.
  EXPECT_EQ(clock_.reads, 1 + 6);
}

TEST(RandomTest, FillsTheBuffer) {
  std::array<uint8_t, 64> first{}, second{};
  EXPECT_EQ(fp_get_random(first.data(), first.size()), 0);
  EXPECT_EQ(fp_get_random(second.data(), second.size()), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(fp_get_random(nullptr, 0), 0);
}

}  // namespace
