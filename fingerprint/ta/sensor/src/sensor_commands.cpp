/*
 * Exchanges short commands with the sensor and judges them by the byte clocked back. One-byte
 * commands go through sensor_send_command, which reports only the transfer's result, so its
 * callers compare the reply with SENSOR_ACK themselves. The chip-ID query first runs the work-mode
 * switch; the trigger status query instead sends its own prefix command.
 */
#include "sensor/sensor_commands.h"

#include "fp_log.h"
#include "fp_platform.h"
#include "sensor/spi_transfer.h"

namespace {

constexpr uint8_t kLowPowerCommand = 0x00;
constexpr uint8_t kWorkModeStep = 0x0C;
constexpr uint8_t kWorkModeFinal = 0x18;
constexpr uint8_t kTriggerStatusPrefix = 0x18;
constexpr int32_t kWorkModeAttempts = 4;

}  // namespace

int32_t sensor_send_command(uint8_t command, uint8_t* reply) {
  *reply = command;
  // The reply byte doubles as the send buffer, so the command is gone after the transfer and reply
  // must not be null.
  return vextal_spi_readWrite(reply, reply, 1, 1);
}

int32_t vkp_dev_low_power_cfg(void) {
  FP_LOG_ALWAYS("Dunmar NORML_CONFIG\n");
  uint8_t reply = 0;
  int32_t result = sensor_send_command(kLowPowerCommand, &reply);
  if (result != 0) return result;
  return reply == SENSOR_ACK ? 0 : -1;
}

int32_t work_mode_switch(void) {
  static const uint8_t kSequence[] = {kWorkModeStep, kWorkModeStep, kWorkModeFinal};
  uint8_t reply = 0;
  // A missing acknowledge restarts the sequence from its first command, while a transfer error
  // leaves at once.
  for (int32_t attempt = 1; attempt <= kWorkModeAttempts; ++attempt) {
    bool acknowledged = true;
    for (uint8_t command : kSequence) {
      fp_delay_ms(1);
      int32_t result = sensor_send_command(command, &reply);
      if (result != 0) {
        FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "work_mode_switch", result);
        return result;
      }
      if (reply != SENSOR_ACK) {
        FP_LOG_ALWAYS("config signle instruct failed %d\n\n", reply);
        acknowledged = false;
        break;
      }
    }
    if (acknowledged) {
      // The same 1 ms gap as between the steps, so the caller can send its next command
      // immediately.
      fp_delay_ms(1);
      return 0;
    }
  }
  FP_LOG_ALWAYS("Retry %d times, failed!\n", kWorkModeAttempts);
  return -1;
}

int32_t get_chip_id(uint8_t* chipId) {
  int32_t result = work_mode_switch();
  if (result != 0) {
    FP_LOG_ALWAYS("work_mode_switch err%d\n\n", result);
    return result;
  }
  uint8_t query[4] = {'t', 'f', 'f', 'f'};
  // Query and reply share the buffer. The ID is copied out only after success, so a failure leaves
  // the caller's value alone.
  result = vextal_spi_readWrite(query, query, sizeof query, sizeof query);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "get_chip_id", result);
    return result;
  }
  *chipId = query[3];
  FP_LOG("get_chip_id(%x)  ret %d\n\n", *chipId, 0);
  return 0;
}

int32_t vextal_check_trigger_status(void) {
  uint8_t reply = 0;
  int32_t result = sensor_send_command(kTriggerStatusPrefix, &reply);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "vextal_check_trigger_status", result);
    return result;
  }
  if (reply != SENSOR_ACK) {
    FP_LOG_ALWAYS("config signle instruct failed %d\n\n", reply);
    return -1;
  }
  fp_delay_ms(1);
  const uint8_t query[4] = {'@', 'f', 'f', '\0'};
  uint8_t status[4] = {0, 0, 0, 0};
  result = vextal_spi_readWrite(query, status, sizeof query, sizeof status);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "vextal_check_trigger_status", result);
    return result;
  }
  // Any nonzero value in the last status byte counts as asserted.
  return status[3] != 0 ? 1 : 0;
}
