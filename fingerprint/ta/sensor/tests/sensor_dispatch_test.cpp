// The chip-level commands through fp_request_dispatch, with the simulated
// chip in this process, so that the notification log can be read.
#include <gtest/gtest.h>

#include "fp_command.h"
#include "fp_dispatch.h"
#include "sensor_fixture.h"

namespace {

using SensorDispatchTest = SensorTest;

int32_t dispatch(int32_t code) {
  uint8_t request[4];
  fp_response_set_word(request, 0, code);
  uint8_t response[FP_RESPONSE_BYTES] = {};
  uint32_t size = FP_RESPONSE_BYTES;
  EXPECT_EQ(fp_request_dispatch(request, 0, response, &size), 0);
  return fp_request_word(response, 0);
}

TEST_F(SensorDispatchTest, DriverTestOfChip0x88SendsNotification7With14) {
  EXPECT_EQ(dispatch(FP_REQUEST_DRIVERTEST), 0x88);
  expect_only_notification(TRUSTY_FP_IOCTL_DRIVER_TEST, 14);
}

TEST_F(SensorDispatchTest, OtherChipsAndSilenceSendNoNotification) {
  use_chip({.chip_id = 0x54});
  EXPECT_EQ(dispatch(FP_REQUEST_DRIVERTEST), 0x54);
  use_chip({.answering = false});
  EXPECT_EQ(dispatch(FP_REQUEST_DRIVERTEST), -1);
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

TEST_F(SensorDispatchTest, InitWithoutDriverTestIdentifiesAndCalibratesTheChip) {
  EXPECT_EQ(dispatch(FP_REQUEST_INIT), 0);
  EXPECT_EQ(g_sensorChip.chipId, 0x88);
  // Every request starts from a freshly initialised descriptor.
  g_spiDesc.reserved7 = 9;
  dispatch(FP_REQUEST_NOP);
  EXPECT_EQ(g_spiDesc.reserved7, 1);
}

}  // namespace
