// Short sensor commands: one-byte commands with their acknowledge (0x01
// clocked back in the same transfer), the work-mode switch, the chip-ID query
// and the finger-trigger status query.
#ifndef FINGERPRINT_TA_SENSOR_SENSOR_COMMANDS_H_
#define FINGERPRINT_TA_SENSOR_SENSOR_COMMANDS_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SENSOR_ACK 0x01
#define SENSOR_FILLER 0x66

// Sends the one-byte command in a one-byte full-duplex transfer; the byte
// clocked back lands in *reply. Returns the transfer's result (*reply is
// unspecified when it failed).
int32_t sensor_send_command(uint8_t command, uint8_t* reply);

// Sends the low-power (normal) configuration command 0x00. Returns 0 when
// acknowledged, the transfer's error when it fails, -1 without acknowledge.
int32_t vkp_dev_low_power_cfg(void);

// Prepares the sensor for register writes and the chip-ID query (0x0C, 0x0C,
// 0x18, each acknowledged, 1 ms apart), up to 4 attempts. Returns 0, -1 when
// every attempt lacked an acknowledge, or a failed transfer's result (not
// retried).
int32_t work_mode_switch(void);

// Work-mode switch, then the query "tfff"; stores reply byte 3 in *chipId.
// Returns 0, or the failing step's result with *chipId unchanged.
int32_t get_chip_id(uint8_t* chipId);

// Returns 1 when the finger trigger is asserted, 0 when not, -1 when the
// status command is not acknowledged, or a failed transfer's result.
int32_t vextal_check_trigger_status(void);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_SENSOR_COMMANDS_H_
