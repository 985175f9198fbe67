// FP_REQUEST_DRIVERTEST.
#include "sensor/sensor_requests.h"

#include <gtest/gtest.h>

#include "fp_command.h"
#include "sensor_fixture.h"

namespace {

using SensorRequestsTest = SensorTest;

// Runs fp_cmd_drivertest directly on local buffers, without the dispatcher, against a series of
// simulated chips. run puts the command code in word 0 of a zeroed request, calls the handler, and
// gathers response word 0 and the logged notifications into a Reply. The notification log and the
// stderr capture outlive a single call, so DriverTest resets both before each case.
struct Reply {
  int32_t word0;
  std::vector<trusty_fp_notification> notifications;
};

Reply run(fp_command_handler handler, int32_t code) {
  uint8_t request[FP_REQUEST_MAX_BYTES + 1] = {};
  fp_response_set_word(request, 0, code);
  uint8_t response[FP_RESPONSE_BYTES] = {};
  handler(request, response);
  // The handler may fill only word 0: the response starts zeroed, so a non-zero byte from index 4
  // on was written by the handler.
  for (int index = 4; index < FP_RESPONSE_BYTES; ++index) EXPECT_EQ(response[index], 0) << index;
  Reply reply = {fp_request_word(response, 0), {}};
  for (size_t index = 0; index < trusty_fp_log_count(); ++index) {
    trusty_fp_notification record;
    trusty_fp_log_get(index, &record);
    reply.notifications.push_back(record);
  }
  return reply;
}

TEST_F(SensorRequestsTest, DriverTest) {
  struct Case {
    sim::sensor::ChipOptions chip;
    int32_t word0;
    bool notified;
    const char* log_line;
  };
  const Case cases[] = {
      {{.chip_id = 0x88},
       0x88,
       true,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST SUCCESS  DEVICE_ID = 0x88\n\n"},
      {{.chip_id = 0x98},
       0x98,
       false,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x88], but is [0x98]\n"},
      {{.chip_id = 0x42},
       0x42,
       false,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x88], but is [0x42]\n"},
      {{.answering = false},
       -1,
       false,
       "vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x88], but is [0xffffffff]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word0);
    use_chip(c.chip);
    // Without this, the notification of the 0x88 case would be counted again in the cases after
    // it.
    trusty_fp_log_clear();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    const Reply reply = run(fp_cmd_drivertest, FP_REQUEST_DRIVERTEST);
    // Reading ends the capture, so a new one starts at once: TearDown collects one more as long as
    // log() was not called.
    const std::string text = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(reply.word0, c.word0);
    // Fatal on mismatch, because the lines below index the first notification.
    ASSERT_EQ(reply.notifications.size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(reply.notifications[0].request, uint32_t{TRUSTY_FP_IOCTL_DRIVER_TEST});
      ASSERT_EQ(reply.notifications[0].length, 2u);
      EXPECT_EQ(reply.notifications[0].payload[0] | reply.notifications[0].payload[1] << 8, 14);
    }
    EXPECT_NE(text.find("vextalTA::VKP_NZ: FP_REQUEST_DRIVERTEST\n"), std::string::npos);
    EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
  }
}

}  // namespace
