// Chip identification and the register groups each chip receives.
#include "sensor/chip_config.h"

#include <gtest/gtest.h>

#include "fp_platform.h"
#include "sensor/sensor_commands.h"
#include "sensor_fixture.h"

namespace {

using sim::sensor::FaultKind;

using ChipConfigTest = SensorTest;

// Value byte as the rows show it; replaced by the value written.
constexpr uint8_t V = 0x00;

// One expected configuration: the chip, the trigger mode or -1, the groups in the order they are
// sent, and the command that arms the trigger afterwards.
struct WireRow {
  uint8_t chip;
  int32_t mode;  // -1: base configuration with a gain
  std::vector<Bytes> groups;
  int32_t trigger_command;  // -1: none
};

// The register groups of every chip and configuration, in write order.
const Bytes k98g0 = {0x21, 0x66, 0x66, 0x36, 0x00, 0xFF, V};
const Bytes k98g1 = {0x22, 0x66, 0x66, 0x20, 0x08, 0x20, 0x08, 0x30, 0x07};
const Bytes k96g0 = {0x21, 0x66, 0x66, 0x36, 0x10, 0xFD, V};
const Bytes k96g3 = {0x28, 0x66, 0x66, 0xC0, 0x01};
const Bytes k88g1 = {0x22, 0x66, 0x66, 0x82, 0x00, 0x82, 0x00, 0x73, 0x00};
// The same bytes as the 0x96 chip's group 0, used here for the trigger rows of chips 0x88 and
// 0x54.
const Bytes kIrqG0 = {0x21, 0x66, 0x66, 0x36, 0x10, 0xFD, V};
const Bytes kIrqG3 = {0x28, 0x66, 0x66, 0x60, 0x01};

// Rows list each group once, without the repeated write. For chip 0x98 the two trigger
// configurations differ in one byte of group 0x27, 0x5A against 0x6A; for chip 0x54, mode 2 has
// 0xCB where modes 0 and 4 have 0xC7 and drops group 0x2E.
const std::vector<WireRow> kRows = {
    {0x98, -1, {k98g0, {0x27, 0x66, 0x66, 0x24, 0x6A, 0x7B, 0x13}}, -1},
    {0x98, 0, {k98g0, k98g1, {0x27, 0x66, 0x66, 0x24, 0x5A, 0x7B, 0x13}}, 0x14},
    {0x98, 2, {k98g0, k98g1, {0x27, 0x66, 0x66, 0x24, 0x6A, 0x7B, 0x13}}, 0x14},
    {0x96, -1, {k96g0, {0x27, 0x66, 0x66, 0x24, 0x2C, 0x62, 0xF3}, k96g3}, -1},
    {0x96,
     4,
     {k96g0,
      {0x22, 0x66, 0x66, 0x08, 0x02, 0x08, 0x02, 0xF4, 0x01},
      {0x27, 0x66, 0x66, 0xA4, 0x54, 0x62, 0x12},
      k96g3,
      {0x2E, 0x66, 0x66, 0x00, 0x5F, 0x17, 0x2F, 0x47}},
     0x84},
    {0x96,
     2,
     {k96g0,
      {0x22, 0x66, 0x66, 0x08, 0x02, 0x08, 0x02, 0xF4, 0x01},
      {0x27, 0x66, 0x66, 0xA4, 0x54, 0x62, 0x12},
      k96g3,
      {0x2E, 0x66, 0x66, 0x00, 0x5F, 0x17, 0x2F, 0x47}},
     0x14},
    {0x80, -1, {k98g0, {0x27, 0x66, 0x66, 0x24, 0x69, 0x7B, 0x33}}, -1},
    {0x80, 1, {k98g0, k98g1, {0x27, 0x66, 0x66, 0x24, 0x69, 0x7B, 0x33}}, 0x14},
    {0x80, 2, {k98g0, k98g1, {0x27, 0x66, 0x66, 0x24, 0x69, 0x7B, 0x33}}, 0x14},
    {0x88,
     -1,
     {{0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, V},
      {0x27, 0x66, 0x66, 0x24, 0x2C, 0x63, 0xF3},
      {0x28, 0x66, 0x66, 0x60, 0x39}},
     -1},
    {0x88, 0, {kIrqG0, k88g1, {0x27, 0x66, 0x66, 0xA4, 0xCB, 0x62, 0x12}, kIrqG3}, 0x14},
    {0x88, 2, {kIrqG0, k88g1, {0x27, 0x66, 0x66, 0xA4, 0xCB, 0x62, 0x12}, kIrqG3}, 0x14},
    {0x54,
     -1,
     {{0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, V},
      {0x27, 0x66, 0x66, 0x34, 0x2C, 0x63, 0xF3},
      {0x28, 0x66, 0x66, 0x60, 0x39}},
     -1},
    {0x54,
     0,
     {kIrqG0,
      k88g1,
      {0x27, 0x66, 0x66, 0xA4, 0xC7, 0x62, 0x12},
      kIrqG3,
      {0x2E, 0x66, 0x66, 0x00, 0x35, 0x00, 0x0C, 0x1A, 0x28}},
     0x14},
    {0x54,
     4,
     {kIrqG0,
      k88g1,
      {0x27, 0x66, 0x66, 0xA4, 0xC7, 0x62, 0x12},
      kIrqG3,
      {0x2E, 0x66, 0x66, 0x00, 0x35, 0x00, 0x0C, 0x1A, 0x28}},
     0x84},
    {0x54, 2, {kIrqG0, k88g1, {0x27, 0x66, 0x66, 0xA4, 0xCB, 0x62, 0x12}, kIrqG3}, 0x14},
};

// Compares the complete recorded traffic with the row, so an extra, missing or reordered transfer
// fails as well as a wrong byte. This relies on the recording being empty once identify() has
// returned.
TEST_F(ChipConfigTest, EveryChipAndConfigurationPutsItsGroupsOnTheWire) {
  for (const WireRow& row : kRows) {
    SCOPED_TRACE(::testing::Message() << std::hex << "chip " << int(row.chip) << " mode " << row.mode);
    use_chip({.chip_id = row.chip});
    identify();
    // Neither value equals the builders' 0xE0, so a value byte that was not replaced shows up in
    // the comparison.
    const uint8_t value = row.mode < 0 ? 0xA0 : 0x3C;
    ASSERT_EQ(row.mode < 0 ? vkp_dev_setup(value) : vextal_config_interrupt(value, row.mode), 0);

    std::vector<Bytes> expected = {{0x0C}, {0x0C}, {0x18}};
    for (Bytes group : row.groups) {
      // Group 0x21 alone carries the gain or threshold; the others go out exactly as listed.
      if (group[0] == 0x21) group[6] = value;
      expected.push_back(group);  // each group twice: the second reply checks the first
      expected.push_back(group);
    }
    // The arming command is expected once, after the last group, since the trigger must not be
    // armed with unverified registers.
    if (row.trigger_command >= 0) expected.push_back({static_cast<uint8_t>(row.trigger_command)});
    std::vector<Bytes> sent;
    for (const RecordedTransfer& transfer : transfers_) sent.push_back(transfer.tx);
    EXPECT_EQ(sent, expected);
    // Data byte 3 is wire byte 6, the value byte, because the command and two filler bytes come
    // first. This checks what the chip kept, not just what was sent.
    EXPECT_EQ(chip_->register_byte(0x21, 3), value);
  }
}

TEST_F(ChipConfigTest, RecordOfEachSupportedChip) {
  struct Case {
    uint8_t chip;
    int32_t width;
    int32_t height;
  };
  for (const Case& c : {Case{0x54, 128, 54}, Case{0x80, 80, 56}, Case{0x88, 80, 80}, Case{0x96, 96, 96},
                        Case{0x98, 96, 96}}) {
    use_chip({.chip_id = c.chip});
    // Zeroing the record proves that each field was filled by this identification and not left
    // over from the previous chip.
    std::memset(&g_sensorChip, 0, sizeof g_sensorChip);
    EXPECT_EQ(vextal_reg_init(), 0);
    EXPECT_EQ(g_sensorChip.chipId, c.chip);
    EXPECT_EQ(g_sensorChip.width, c.width);
    EXPECT_EQ(g_sensorChip.height, c.height);
    EXPECT_EQ(g_sensorChip.bytesPerPixel, 2);
    // Identification sets the maximum transfer size whatever the chip's dimensions are.
    EXPECT_EQ(g_sensorChip.sensor_transfer_size, 51200);
  }
  EXPECT_NE(log().find("vextalTA::vkp_reg_config success 0\n\n"), std::string::npos);
}

// An ID outside the table is still reported to callers, but no register group may follow from it.
TEST_F(ChipConfigTest, UnsupportedChipIsRecordedButNotConfigured) {
  use_chip({.chip_id = 0x42});
  // A marker that would be overwritten if the dimensions were stored for an unsupported chip.
  g_sensorChip.width = 7;
  EXPECT_EQ(vextal_reg_init(), -1);
  EXPECT_EQ(g_sensorChip.width, 7);
  EXPECT_EQ(read_chip_id(), 0x42);
  transfers_.clear();
  EXPECT_EQ(vkp_dev_setup(0xA0), -1);
  EXPECT_EQ(transfers_.size(), 3u);  // the work-mode switch only
  // The mode is valid here, so the refusal comes from the chip lookup.
  EXPECT_EQ(vextal_config_interrupt(0x3C, 0), -1);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::vextal_reg_init err id 42\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::chip id  0x42 not support!!\n"), std::string::npos);
}

// With ID 0 in the record the lookup fails in all three calls, although the chip itself is ready
// to answer.
TEST_F(ChipConfigTest, NothingIsConfiguredBeforeIdentification) {
  EXPECT_EQ(vkp_dev_setup(0xA0), -1);
  EXPECT_EQ(vextal_write_reg21(), -1);
  EXPECT_EQ(vextal_read_reg21(), -1);
  EXPECT_NE(log().find("vextalTA::chip id  0x0 not support!!\n"), std::string::npos);
}

// The earlier successful identification must not survive: the failed query resets the ID to 0, so
// the ensure call asks the chip again and fails too.
TEST_F(ChipConfigTest, ChipThatStopsAnsweringReadsAsNoChip) {
  identify();
  use_chip({.answering = false});
  EXPECT_EQ(read_chip_id(), 0);
  EXPECT_NE(log().find("vextalTA::vextal_reg_init --> get_chip_id err -1\n\n"), std::string::npos);
  EXPECT_EQ(vextal_ensure_chip_identified(), -1);
}

// The first call has to query the chip; the second finds 0x88 in the record and must cause no
// traffic at all.
TEST_F(ChipConfigTest, EnsureIdentifiesOnlyWhenNoSupportedChipIsKnown) {
  EXPECT_EQ(vextal_ensure_chip_identified(), 0);
  EXPECT_EQ(g_sensorChip.chipId, 0x88);
  transfers_.clear();
  EXPECT_EQ(vextal_ensure_chip_identified(), 0);
  EXPECT_TRUE(transfers_.empty());
}

// The mode is checked after the work-mode switch, so the three switch commands are still sent, but
// neither a group nor an arming command follows.
TEST_F(ChipConfigTest, UnsupportedTriggerModesWriteNoGroup) {
  identify();
  for (int32_t mode : {3, 5, -1}) {
    transfers_.clear();
    // The fill pattern makes the clearing visible: the block must be all zero although no builder
    // ran.
    std::memset(&g_regConfig, 0x77, sizeof g_regConfig);
    EXPECT_EQ(vextal_config_interrupt(0x3C, mode), -1);
    EXPECT_EQ(first_bytes(), (Bytes{0x0C, 0x0C, 0x18}));
    const vkp_reg_config cleared = {};
    EXPECT_EQ(std::memcmp(&g_regConfig, &cleared, sizeof cleared), 0);
  }
  EXPECT_NE(log().find("vextalTA::trigger mode 3 not support!!!\n"), std::string::npos);
}

TEST_F(ChipConfigTest, ReadBackComparesDataBytesOnly) {
  identify();
  // The chip answers 0 at the command and filler positions: those differ in
  // every successful write, data byte 2 (wire byte 5) differs only here.
  chip_->inject({.kind = FaultKind::kCorruptEcho, .command = 0x21, .skip = 1, .value = 2});
  // The skipped first echo matters, because only the reply to the second write is compared. The
  // difference at wire byte 5 of a 7-byte group is logged as 7 - 5 = 2.
  EXPECT_EQ(vkp_dev_setup(0xA0), -1);
  EXPECT_EQ(transfers_.size(), 5u);  // switch, group 0 twice, nothing after the difference
  EXPECT_NE(log().find("vextalTA::vkp_dev_init CompareReg err 2\n\n"), std::string::npos);
}

// Walks through the failure points in turn: a group write, the acknowledge of the arming command,
// its transfer, and the work-mode switch. Transfer errors reach the caller with their own code,
// while a missing acknowledge becomes -1.
TEST_F(ChipConfigTest, FailuresInsideTriggerConfiguration) {
  identify();
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x27, .value = -6});
  EXPECT_EQ(vextal_config_interrupt(0x3C, 0), -6);
  chip_->inject({.kind = FaultKind::kNack, .command = 0x14, .value = 0x00});
  EXPECT_EQ(vextal_config_interrupt(0x3C, 0), -1);
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x84, .value = -8});
  EXPECT_EQ(vextal_config_interrupt(0x3C, 4), -8);
  // Four refusals use up the four attempts, one each, because an attempt ends at its first missing
  // acknowledge. With three, the last attempt would succeed.
  chip_->inject({.kind = FaultKind::kNack, .command = 0x0C, .count = 4});
  EXPECT_EQ(vextal_config_interrupt(0x3C, 0), -1);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::vkp_dev_init vextal_spi_readWrite err -6\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::vkp_config_interrupt vkp_dev_init err -6\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::config signle instruct failed 0\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::vkp_config_interrupt vextal_spi_readWrite err -8\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::work_mode_switch err-1\n\n"), std::string::npos);
}

TEST_F(ChipConfigTest, RegisterTestWriteThenReadBack) {
  identify();
  EXPECT_EQ(vextal_write_reg21(), 0);
  EXPECT_EQ(vextal_read_reg21(), 0);
  const Bytes group0 = {0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, 0xE0};
  // A single work-mode switch appears, as the read-back sends none and depends on the one made by
  // the write. Group 0 goes out once per call, unlike the double write in vkp_dev_init.
  EXPECT_EQ(first_bytes(), (Bytes{0x0C, 0x0C, 0x18, 0x21, 0x21}));
  EXPECT_EQ(transfers_[3].tx, group0);
  EXPECT_EQ(transfers_[4].tx, group0);

  // After a gain was written the read-back finds that gain, not 0xE0.
  ASSERT_EQ(vkp_dev_setup(0xA0), 0);
  // The value byte is the last of the 7 bytes, so the logged figure is 7 - 6 = 1.
  EXPECT_EQ(vextal_read_reg21(), -1);
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x21, .value = -3});
  // The transfer's -3 appears only in the log; the register test returns -1 for any failed
  // transfer.
  EXPECT_EQ(vextal_write_reg21(), -1);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::vextal_read_reg21 CompareReg err 1\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::vextal_write_reg21 vextal_spi_readWrite err -3\n"), std::string::npos);
}

// Runs all fifteen builders with a null block and with an empty one, and checks that each leaves
// the placeholder 0xE0 where vkp_dev_init later puts the value.
TEST_F(ChipConfigTest, BuildersRefuseAMissingBlock) {
  for (vkp_reg_builder builder :
       {buildRegConfig98, buildRegConfig96, buildRegConfig80, buildRegConfig88, buildRegConfig54,
        buildIrqConfig98A, buildIrqConfig98B, buildIrqConfig96A, buildIrqConfig96B, buildIrqConfig80A,
        buildIrqConfig80B, buildIrqConfig88A, buildIrqConfig88B, buildIrqConfig54A, buildIrqConfig54B}) {
    EXPECT_EQ(builder(nullptr), -1);
    vkp_reg_config block = {};
    EXPECT_EQ(builder(&block), 0);
    EXPECT_EQ(block.group[0][6], 0xE0);
  }
}

}  // namespace

namespace {

// What the interrupt calibration will see: the threshold that stops firing
// with no finger, and the finger-up mode firing below it.
TEST_F(ChipConfigTest, TriggerFiresAboveTheEmptySensorsLevelOnceSettled) {
  identify();
  struct Case {
    uint8_t value;
    int32_t mode;
    int32_t wait_ms;
    int32_t status;
  };
  // In mode 0 the boundary lies between 0xA8, which stays quiet, and 0xA9, which fires. In mode 4
  // the lower value 0xA1 fires and 0xA8 does not. The row without a wait reads 0 even at 0xFD, the
  // value that fires after 100 ms.
  const Case cases[] = {
      {0xFD, 0, 100, 1}, {0xA9, 0, 100, 1}, {0xA8, 0, 100, 0},
      {0x6D, 2, 100, 0}, {0xFD, 0, 0, 0},  // still settling
      {0xA1, 4, 100, 1}, {0xA8, 4, 150, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(vextal_config_interrupt(c.value, c.mode), 0);
    // The wait belongs between arming and the query; without it the status would be read before
    // the trigger has settled.
    fp_delay_ms(c.wait_ms);
    EXPECT_EQ(vextal_check_trigger_status(), c.status) << std::hex << int(c.value) << " mode " << c.mode;
  }
}

}  // namespace
