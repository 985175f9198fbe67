// ErrorFilter: the client sees only the known errno values and SYS_UNKNOWN.
#include <android/log.h>

#include "face_test_support.h"

namespace face_test {
namespace {

// Covers the whole list of cases in ErrorFilter, 0 included, and checks that none of them reaches
// the logging default branch.
TEST(ErrorFilterTest, KnownValuesPassUnchangedWithoutALogLine) {
  android_log::Clear();
  for (int err : {0, -2, -4, -5, -11, -12, -13, -14, -16, -22, -28, -110}) {
    EXPECT_EQ(static_cast<int>(Face::ErrorFilter(err)), err);
  }
  EXPECT_TRUE(android_log::Captured().empty());
}

TEST(ErrorFilterTest, AnyOtherValueBecomesUnknownWithItsLogLine) {
  // The values include positives, both ends of int, and neighbours of known ones: -3 lies between
  // -2 and -4, and -111 is next to -110.
  for (int err : {-1, 7, 1, -3, -19, -111, 2147483647, -2147483647 - 1}) {
    android_log::Clear();
    EXPECT_EQ(Face::ErrorFilter(err), RequestStatus::SYS_UNKNOWN) << err;
    EXPECT_EQ(ServiceLines(ANDROID_LOG_ERROR),
              std::vector<std::string>{"An unknown error returned from face vendor library: " +
                                       std::to_string(err)});
  }
}

}  // namespace
}  // namespace face_test
