// Register groups of the five supported sensor chips.
//
// A register group is one SPI write: the group command byte, two filler bytes
// and the register data. Byte 6 of group 0 is the value byte: the builders put
// 0xE0 there and the writer replaces it with the gain (base configuration) or
// the trigger threshold (trigger configurations A and B).
#ifndef FINGERPRINT_TA_SENSOR_REGISTER_TABLES_H_
#define FINGERPRINT_TA_SENSOR_REGISTER_TABLES_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VKP_GROUP_COUNT 5
#define VKP_GROUP_CAPACITY 16
#define VKP_VALUE_BYTE_INDEX 6
#define VKP_GROUP_DATA_START 3

// The register configuration block, cleared before every build. Groups are
// written in index order; a group of length 0 is not written.
struct vkp_reg_config {
  uint8_t reply[VKP_GROUP_CAPACITY];  // bytes clocked back while a group is written
  uint8_t group[VKP_GROUP_COUNT][VKP_GROUP_CAPACITY];
  uint8_t length[VKP_GROUP_COUNT];
};

// Each builder writes the groups of one chip and configuration and all five
// lengths into block (an unused group gets length 0, its bytes stay as they
// are) and returns 0; given no block it returns -1 and writes nothing.
typedef int32_t (*vkp_reg_builder)(struct vkp_reg_config* block);

// Base configurations (carry the gain).
int32_t buildRegConfig98(struct vkp_reg_config* block);
int32_t buildRegConfig96(struct vkp_reg_config* block);
int32_t buildRegConfig80(struct vkp_reg_config* block);
int32_t buildRegConfig88(struct vkp_reg_config* block);
int32_t buildRegConfig54(struct vkp_reg_config* block);

// Trigger configurations: A for trigger modes 0, 1 and 4, B for mode 2
// (carry the trigger threshold).
int32_t buildIrqConfig98A(struct vkp_reg_config* block);
int32_t buildIrqConfig98B(struct vkp_reg_config* block);
int32_t buildIrqConfig96A(struct vkp_reg_config* block);
int32_t buildIrqConfig96B(struct vkp_reg_config* block);
int32_t buildIrqConfig80A(struct vkp_reg_config* block);
int32_t buildIrqConfig80B(struct vkp_reg_config* block);
int32_t buildIrqConfig88A(struct vkp_reg_config* block);
int32_t buildIrqConfig88B(struct vkp_reg_config* block);
int32_t buildIrqConfig54A(struct vkp_reg_config* block);
int32_t buildIrqConfig54B(struct vkp_reg_config* block);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_REGISTER_TABLES_H_
