// FP_REQUEST_DRIVERTEST over the real port socket, with the IPC service's
// handlers run in this process so that the kernel notifications can be read.
#include "socket_fixture.h"

namespace {

constexpr uint32_t kDriverTest = 17;

using DriverTestSocketTest = SocketTest;

TEST_F(DriverTestSocketTest, Chip0x88IsAnsweredAndNotifiedWith14) {
  const vextal_ta_client::Reply reply = call(kDriverTest);
  EXPECT_EQ(reply.Word(0), 0x88);
  expect_only_notification(TRUSTY_FP_IOCTL_DRIVER_TEST, 14);
}

TEST_F(DriverTestSocketTest, OtherChipIsAnsweredWithoutNotification) {
  use_chip({.chip_id = 0x96});
  EXPECT_EQ(call(kDriverTest).Word(0), 0x96);
  use_chip({.answering = false});
  EXPECT_EQ(call(kDriverTest).Word(0), -1);
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

}  // namespace
