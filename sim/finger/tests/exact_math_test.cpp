/*
 * Compares the exact functions with the C library on fine grids and pins their special values.
 */
#include "exact_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim::finger {
namespace {

TEST(ExactMath, AgreesWithTheCLibraryOverTheRangesUsed) {
  for (double x = -40; x <= 40; x += 0.0137) {
    EXPECT_NEAR(exactSin(x), std::sin(x), 1e-14) << x;
    EXPECT_NEAR(exactCos(x), std::cos(x), 1e-14) << x;
    // The bound scales with the result, since exp runs here from about 2e-9 to 5e8.
    EXPECT_NEAR(exactExp(x / 2), std::exp(x / 2), 1e-13 * std::exp(x / 2)) << x;
  }
  for (double y = -3; y <= 3; y += 0.173) {
    for (double x = -3; x <= 3; x += 0.191) {
      EXPECT_NEAR(exactAtan2(y, x), std::atan2(y, x), 1e-14) << y << " " << x;
    }
  }
  EXPECT_EQ(exactAtan2(0, 0), 0);
  EXPECT_NEAR(exactAtan2(1, 0), kPi / 2, 1e-15);
  EXPECT_NEAR(exactAtan2(0, -1), kPi, 1e-15);
  // e^-800 is below the smallest double, so exactly 0 is expected.
  EXPECT_EQ(exactExp(-800), 0);
}

}  // namespace
}  // namespace sim::finger
