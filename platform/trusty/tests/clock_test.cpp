// gettime over the monotonic clock and over an installed one.
#include <gtest/gtest.h>

#include "trusty/errors.h"
#include "trusty/host_clock.h"
#include "trusty/time.h"

namespace {

// Reads gettime first over the default clock, then over FixedClock, which returns whatever the
// test's own variable holds, so that one variable serves as both a time and an error code.
int64_t FixedClock(void* context) { return *static_cast<int64_t*>(context); }

TEST(ClockTest, DefaultClockIsMonotonic) {
  int64_t first = -1, second = -1;
  ASSERT_EQ(gettime(0, 0, &first), 0);
  ASSERT_EQ(gettime(0, 0, &second), 0);
  EXPECT_GE(first, 0);
  EXPECT_GE(second, first);
}

TEST(ClockTest, InstalledClockIsReadAndItsFailureLeavesTheSlot) {
  int64_t value = 1234567;
  trusty_set_clock(&FixedClock, &value);
  int64_t slot = 0;
  EXPECT_EQ(gettime(0, 0, &slot), 0);
  EXPECT_EQ(slot, 1234567);

  value = ERR_TIMED_OUT;
  slot = 99;
  EXPECT_EQ(gettime(0, 0, &slot), ERR_TIMED_OUT);
  EXPECT_EQ(slot, 99);

  // Null brings the default clock back; otherwise later reads would go through a pointer to this
  // ended test's local.
  trusty_set_clock(nullptr, nullptr);
  EXPECT_EQ(gettime(0, 0, &slot), 0);
  EXPECT_NE(slot, 99);
}

}  // namespace
