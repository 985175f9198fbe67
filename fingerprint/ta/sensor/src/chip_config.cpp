/*
 * Identifies the sensor chip over SPI and writes the register groups that belong to it, for
 * reading frames or for the finger trigger. Identification stores the chip ID in g_sensorChip;
 * later configuration calls look that ID up in one table to find the chip's builders, so they fail
 * until a supported chip is recorded. A builder fills the shared g_regConfig, then vkp_dev_init
 * puts in the gain or threshold, writes the groups and checks them by read-back. For a trigger,
 * the arming command follows once the groups are verified.
 */
#include "sensor/chip_config.h"

#include <string.h>

#include "fp_log.h"
#include "sensor/sensor_commands.h"
#include "sensor/spi_transfer.h"

struct sensor_chip_record g_sensorChip;
struct vkp_reg_config g_regConfig;

namespace {

constexpr uint8_t kTriggerDownCommand = 0x14;
constexpr uint8_t kTriggerUpCommand = 0x84;

struct ChipEntry {
  uint8_t chipId;
  int32_t width;
  int32_t height;
  vkp_reg_builder base;
  vkp_reg_builder triggerA;
  vkp_reg_builder triggerB;
};

// ID 0 must stay out of this table, because a zero ID in the record stands for no identified chip.
const ChipEntry kChips[] = {
    {0x54, 128, 54, buildRegConfig54, buildIrqConfig54A, buildIrqConfig54B},
    {0x80, 80, 56, buildRegConfig80, buildIrqConfig80A, buildIrqConfig80B},
    {0x88, 80, 80, buildRegConfig88, buildIrqConfig88A, buildIrqConfig88B},
    {0x96, 96, 96, buildRegConfig96, buildIrqConfig96A, buildIrqConfig96B},
    {0x98, 96, 96, buildRegConfig98, buildIrqConfig98A, buildIrqConfig98B},
};

const ChipEntry* find_chip(uint8_t chipId) {
  for (const ChipEntry& entry : kChips) {
    if (entry.chipId == chipId) return &entry;
  }
  return nullptr;
}

// The chip of the record, or null after logging that it is not supported.
const ChipEntry* current_chip() {
  const ChipEntry* chip = find_chip(g_sensorChip.chipId);
  if (chip == nullptr) FP_LOG_ALWAYS("chip id  0x%x not support!!\n", g_sensorChip.chipId);
  return chip;
}

void clear_block() { memset(&g_regConfig, 0, sizeof g_regConfig); }

// Fills the cleared block with the current chip's base configuration; -1
// after logging when the chip is not supported.
int32_t build_base_block() {
  // Clearing comes before the lookup, so an unsupported chip leaves a block whose lengths are all
  // 0.
  clear_block();
  const ChipEntry* chip = current_chip();
  if (chip == nullptr) return -1;
  chip->base(&g_regConfig);
  return 0;
}

// Sends group 0 of the current block once, the reply into the block.
int32_t send_group0(const char* caller) {
  int32_t result = vextal_spi_readWrite(g_regConfig.group[0], g_regConfig.reply, g_regConfig.length[0],
                                        g_regConfig.length[0]);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n", caller, result);
    return -1;
  }
  return 0;
}

// Index of the first data byte where reply differs from group, or length.
int32_t first_difference(const uint8_t* group, const uint8_t* reply, int32_t length) {
  // Command and filler positions are skipped because the chip does not echo them. Callers log
  // length minus this index: a 7-byte group that differs at byte 5 logs 2.
  for (int32_t index = VKP_GROUP_DATA_START; index < length; ++index) {
    if (reply[index] != group[index]) return index;
  }
  return length;
}

int32_t switch_to_work_mode() {
  int32_t result = work_mode_switch();
  if (result != 0) FP_LOG_ALWAYS("work_mode_switch err%d\n\n", result);
  return result;
}

}  // namespace

// An unsupported ID stays in the record although the result is -1; width, height and transfer size
// then keep their previous values.
int32_t vextal_reg_init(void) {
  int32_t result = get_chip_id(&g_sensorChip.chipId);
  if (result != 0) {
    FP_LOG_ALWAYS("%s --> get_chip_id err %d\n\n", "vextal_reg_init", result);
    // A chip that no longer answers is no longer identified.
    g_sensorChip.chipId = 0;
    return -1;
  }
  const ChipEntry* chip = find_chip(g_sensorChip.chipId);
  if (chip == nullptr) {
    FP_LOG_ALWAYS("%s err id %x\n\n", "vextal_reg_init", g_sensorChip.chipId);
    return -1;
  }
  g_sensorChip.width = chip->width;
  g_sensorChip.height = chip->height;
  g_sensorChip.bytesPerPixel = 2;
  // Back to the maximum, so that the next successful frame read measures the stream and shrinks
  // the size again.
  g_sensorChip.sensor_transfer_size = SENSOR_MAX_TRANSFER_SIZE;
  FP_LOG("vkp_reg_config success %d\n\n", 0);
  clear_block();
  return 0;
}

// The result is dropped because the ID tells enough: 0 after a failed query, otherwise what the
// chip answered, supported or not.
uint8_t read_chip_id(void) {
  vextal_reg_init();
  return g_sensorChip.chipId;
}

int32_t vextal_ensure_chip_identified(void) {
  if (find_chip(g_sensorChip.chipId) != nullptr) return 0;
  return vextal_reg_init();
}

int32_t vkp_dev_init(struct vkp_reg_config* block, uint8_t value) {
  block->group[0][VKP_VALUE_BYTE_INDEX] = value;
  for (int32_t index = 0; index < VKP_GROUP_COUNT; ++index) {
    const int32_t length = block->length[index];
    // An empty group does not end the list; later ones are still written.
    if (length == 0) continue;
    // The second write's reply returns what the first one stored.
    for (int32_t pass = 0; pass < 2; ++pass) {
      int32_t result = vextal_spi_readWrite(block->group[index], block->reply, length, length);
      if (result != 0) {
        FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "vkp_dev_init", result);
        return result;
      }
    }
    // The second pass has overwritten reply, so this compares what the chip had stored. A mismatch
    // leaves the later groups unwritten.
    const int32_t difference = first_difference(block->group[index], block->reply, length);
    if (difference != length) {
      FP_LOG_ALWAYS("%s CompareReg err %d\n\n", "vkp_dev_init", length - difference);
      return -1;
    }
  }
  return 0;
}

int32_t vkp_dev_setup(uint8_t gain) {
  int32_t result = switch_to_work_mode();
  if (result != 0) return result;
  if (build_base_block() != 0) return -1;
  return vkp_dev_init(&g_regConfig, gain);
}

int32_t vkp_config_interrupt(int32_t mode, struct vkp_reg_config* block, uint8_t value) {
  int32_t result = vkp_dev_init(block, value);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vkp_dev_init err %d\n\n", "vkp_config_interrupt", result);
    return result;
  }
  uint8_t reply = 0;
  result = sensor_send_command(mode == IRQ_UP_MODE ? kTriggerUpCommand : kTriggerDownCommand, &reply);
  if (result != 0) {
    FP_LOG_ALWAYS("%s vextal_spi_readWrite err %d\n\n", "vkp_config_interrupt", result);
    return result;
  }
  if (reply != SENSOR_ACK) {
    FP_LOG_ALWAYS("config signle instruct failed %d\n\n", reply);
    return -1;
  }
  return 0;
}

int32_t vextal_config_interrupt(uint8_t value, int32_t mode) {
  int32_t result = switch_to_work_mode();
  if (result != 0) return result;
  const ChipEntry* chip = current_chip();
  if (chip == nullptr) return -1;
  // Cleared before the mode check: an unsupported mode leaves an empty block, an unsupported chip
  // leaves the old one.
  clear_block();
  vkp_reg_builder builder = nullptr;
  // These modes share one set of groups; IRQ_UP_MODE differs in the command byte that
  // vkp_config_interrupt sends afterwards.
  if (mode == 0 || mode == 1 || mode == IRQ_UP_MODE) {
    builder = chip->triggerA;
  } else if (mode == 2) {
    builder = chip->triggerB;
  } else {
    FP_LOG_ALWAYS("trigger mode %d not support!!!\n", mode);
    return -1;
  }
  builder(&g_regConfig);
  return vkp_config_interrupt(mode, &g_regConfig, value);
}

int32_t vextal_write_reg21(void) {
  int32_t result = switch_to_work_mode();
  if (result != 0) return result;
  if (build_base_block() != 0) return -1;
  return send_group0("vextal_write_reg21");
}

// Writes group 0 again and compares the bytes clocked back, which are those stored before. It
// expects the builder's 0xE0 in the value byte, so it fails after a gain such as 0xA0 was
// programmed.
int32_t vextal_read_reg21(void) {
  if (build_base_block() != 0) return -1;
  if (send_group0("vextal_read_reg21") != 0) return -1;
  const int32_t length = g_regConfig.length[0];
  const int32_t difference = first_difference(g_regConfig.group[0], g_regConfig.reply, length);
  if (difference != length) {
    FP_LOG_ALWAYS("%s CompareReg err %d\n", "vextal_read_reg21", length - difference);
    return -1;
  }
  return 0;
}
