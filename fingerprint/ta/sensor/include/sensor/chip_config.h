// Chip identification and register configuration.
//
// The chip record is filled by vextal_reg_init and selects the register
// builders of every later configuration; until a supported chip has been
// identified every configuration fails with -1 ("not support").
#ifndef FINGERPRINT_TA_SENSOR_CHIP_CONFIG_H_
#define FINGERPRINT_TA_SENSOR_CHIP_CONFIG_H_

#include <stdint.h>

#include "sensor/register_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SENSOR_MAX_TRANSFER_SIZE 51200
#define IRQ_UP_MODE 4

// The process-wide chip record.
struct sensor_chip_record {
  uint8_t chipId;  // 0 until a chip answered the chip-ID query
  int32_t width;   // pixel dimensions of the chip (recorded only)
  int32_t height;
  int32_t bytesPerPixel;
  int32_t sensor_transfer_size;  // bytes of the frame-read transfer
};

extern struct sensor_chip_record g_sensorChip;
extern struct vkp_reg_config g_regConfig;

// Reads the chip ID into the record and, for a supported chip, fills its
// dimensions, 2 bytes per pixel and the transfer size 51,200, then clears the
// configuration block. Returns 0; -1 when the query fails (the record's chip
// ID becomes 0, nothing else changes) or the chip is unsupported (the record
// keeps that ID, nothing else changes).
int32_t vextal_reg_init(void);

// Runs vextal_reg_init and returns the record's chip ID: 0 when the chip did
// not answer.
uint8_t read_chip_id(void);

// Runs vextal_reg_init when the record holds no supported chip. Returns 0 when
// a supported chip is identified, else -1. The initialisation command uses it
// so that it works without an earlier driver test.
int32_t vextal_ensure_chip_identified(void);

// Puts value into byte 6 of group 0 and writes every group of block twice,
// comparing the second reply (the register contents written by the first)
// with the group's data bytes. Returns 0, -1 at the first difference, or a
// failed transfer's result. block stays the caller's.
int32_t vkp_dev_init(struct vkp_reg_config* block, uint8_t value);

// Base configuration with the given gain: work-mode switch, base builder of
// the chip, vkp_dev_init. Returns 0, the work-mode switch's failure, -1 for
// an unsupported chip, or vkp_dev_init's failure.
int32_t vkp_dev_setup(uint8_t gain);

// vkp_dev_init(block, value), then the trigger-mode command (0x84 for mode 4,
// 0x14 otherwise). Returns 0, vkp_dev_init's failure, a failed transfer's
// result, or -1 without acknowledge.
int32_t vkp_config_interrupt(int32_t mode, struct vkp_reg_config* block, uint8_t value);

// Trigger configuration with threshold value: work-mode switch, configuration
// A (modes 0, 1, 4) or B (mode 2), vkp_config_interrupt. Returns 0, the
// work-mode switch's failure, -1 for an unsupported chip or mode, or
// vkp_config_interrupt's failure.
int32_t vextal_config_interrupt(uint8_t value, int32_t mode);

// Register test write: work-mode switch, then group 0 of the base
// configuration once, as built. Returns 0, the work-mode switch's failure, or
// -1 for an unsupported chip or a failed transfer.
int32_t vextal_write_reg21(void);

// Register test read-back: group 0 of the base configuration once, without a
// work-mode switch; the reply must repeat its data bytes. Returns 0, or -1 for
// an unsupported chip, a failed transfer or a difference.
int32_t vextal_read_reg21(void);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_CHIP_CONFIG_H_
