/*
 * Answers the driver test by identifying the chip afresh, reporting its ID and notifying the
 * kernel when it is the expected one.
 */
#include "sensor/sensor_requests.h"

#include "fp_command.h"
#include "fp_log.h"
#include "fp_notify.h"
#include "sensor/chip_config.h"

void fp_cmd_drivertest(const uint8_t* request, uint8_t* response) {
  (void)request;
  FP_LOG(FP_LOG_NZ "FP_REQUEST_DRIVERTEST\n");
  const uint8_t chipId = read_chip_id();
  int32_t result = chipId;
  if (chipId == SENSOR_EXPECTED_CHIP_ID) {
    FP_LOG(FP_LOG_NZ "FP_REQUEST_DRIVERTEST SUCCESS  DEVICE_ID = 0x%x\n\n", SENSOR_EXPECTED_CHIP_ID);
    fp_notify_driver_test();
  } else {
    // ID 0 means no answer; another unexpected ID is returned as it is, 0x96 as 150.
    if (chipId == 0) result = -1;
    FP_LOG(FP_LOG_NZ "FP_REQUEST_DRIVERTEST FAILED, chipId expect [0x%x], but is [0x%x]\n",
           SENSOR_EXPECTED_CHIP_ID, result);
  }
  fp_response_set_word(response, 0, result);
}
