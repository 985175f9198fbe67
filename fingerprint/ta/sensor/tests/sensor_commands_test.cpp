// One-byte commands, the work-mode switch, the chip-ID and trigger queries.
#include "sensor/sensor_commands.h"

#include <gtest/gtest.h>

#include "sensor_fixture.h"

namespace {

using sim::sensor::ChipFault;
using sim::sensor::FaultKind;

using SensorCommandsTest = SensorTest;

// Drives the command functions against the simulated chip or a scripted transfer and checks the
// exact bytes sent, the return code and the log. Injected faults separate two kinds of failure: a
// refused command, which the work-mode switch retries, and a transfer error, whose code is passed
// straight back. The chip-ID query depends on that switch succeeding first. The helper counts
// occurrences of a log line by searching again one character after each match, so the tests can
// check how often a message was written.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SensorCommandsTest, WorkModeSwitch) {
  struct Case {
    const char* name;
    ChipFault fault;
    int32_t result;
    std::vector<uint8_t> sent;
    size_t missing_acks;
  };
  // A refusal restarts the whole sequence 0x0C, 0x0C, 0x18 and not just the refused step: when
  // 0x18 is refused once, both 0x0C commands go out again. Four failed rounds give -1. In the last
  // case the skip of 1 lets the first 0x0C through, so the error strikes the second.
  const Case cases[] = {
      {"acknowledged", {.kind = FaultKind::kNack, .count = 0}, 0, {0x0C, 0x0C, 0x18}, 0},
      {"first 0x0C refused three times",
       {.kind = FaultKind::kNack, .command = 0x0C, .count = 3, .value = 0x00},
       0,
       {0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x18},
       3},
      {"0x18 refused once",
       {.kind = FaultKind::kNack, .command = 0x18, .count = 1, .value = 0x00},
       0,
       {0x0C, 0x0C, 0x18, 0x0C, 0x0C, 0x18},
       1},
      {"never acknowledged",
       {.kind = FaultKind::kNack, .count = sim::sensor::kForever, .value = 0x00},
       -1,
       {0x0C, 0x0C, 0x0C, 0x0C},
       4},
      {"transfer error is not retried",
       {.kind = FaultKind::kTransferError, .command = 0x0C, .skip = 1, .value = -5},
       -5,
       {0x0C, 0x0C},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new chip for each case keeps leftover faults and the mode reached earlier from affecting
    // the next one.
    use_chip({});
    chip_->inject(c.fault);
    transfers_.clear();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    const int64_t start = clock_.now_ns();
    EXPECT_EQ(work_mode_switch(), c.result);
    EXPECT_EQ(first_bytes(), c.sent);
    const std::string text = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(count_of(text, "vextalTA::config signle instruct failed 0\n\n"), c.missing_acks);
    EXPECT_EQ(count_of(text, "vextalTA::Retry 4 times, failed!\n"), c.result == -1 ? 1u : 0u);
    EXPECT_EQ(count_of(text, "vextalTA::work_mode_switch vextal_spi_readWrite err -5\n\n"),
              c.result == -5 ? 1u : 0u);
    // Every command is preceded by a wait of more than 1 ms.
    EXPECT_GE(clock_.now_ns() - start, static_cast<int64_t>(c.sent.size()) * 1'000'000);
    if (c.result == 0) {
      EXPECT_EQ(chip_->mode(), sim::sensor::ChipMode::kWork);
    }
  }
}

TEST_F(SensorCommandsTest, ChipIdQuery) {
  uint8_t chipId = 0x5A;
  ASSERT_EQ(get_chip_id(&chipId), 0);
  EXPECT_EQ(chipId, 0x88);
  ASSERT_EQ(transfers_.size(), 4u);
  // Entries 0 to 2 are the work-mode switch, so the ID query is the fourth transfer.
  EXPECT_EQ(transfers_[3].tx, (Bytes{'t', 'f', 'f', 'f'}));
  EXPECT_NE(log().find("vextalTA::get_chip_id(88)  ret 0\n\n"), std::string::npos);
}

TEST_F(SensorCommandsTest, ChipIdQueryFailures) {
  // 0x5A is a marker: after either failure it must still be there, since the output is written on
  // success only.
  uint8_t chipId = 0x5A;
  chip_->inject({.kind = FaultKind::kNack, .command = 0x0C, .count = sim::sensor::kForever});
  EXPECT_EQ(get_chip_id(&chipId), -1);
  EXPECT_EQ(chipId, 0x5A);
  EXPECT_EQ(first_bytes(), (Bytes{0x0C, 0x0C, 0x0C, 0x0C}));  // "tfff" never sent

  // Needed because the refusal of 0x0C never runs out by itself; with it in place the switch would
  // fail again and the 't' transfer would not be reached.
  chip_->clear_faults();
  chip_->inject({.kind = FaultKind::kTransferError, .command = 't', .value = -9});
  EXPECT_EQ(get_chip_id(&chipId), -9);
  EXPECT_EQ(chipId, 0x5A);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::work_mode_switch err-1\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::get_chip_id vextal_spi_readWrite err -9\n\n"), std::string::npos);
}

TEST_F(SensorCommandsTest, TriggerStatusReadsByte3OfTheQuery) {
  struct Case {
    uint8_t prefix_reply;
    uint8_t byte3;
    int32_t result;
    size_t transfers;
  };
  // Any non-zero byte 3 counts as triggered, as 0x80 and 0x01 both give 1. When the 0x18 prefix is
  // refused the result is -1 after one transfer and the query is not sent.
  const Case cases[] = {{0x01, 0x80, 1, 2}, {0x01, 0x00, 0, 2}, {0x01, 0x01, 1, 2}, {0x00, 0x80, -1, 1}};
  for (const Case& c : cases) {
    transfers_.clear();
    // Holds a reference to the loop's case, so it must be replaced before any transfer made after
    // the loop.
    script_ = [&c](const Bytes& tx, uint8_t* rx) {
      if (tx.size() == 1) {
        rx[0] = c.prefix_reply;
      } else {
        // The driver zeroes its receive buffer; only byte 3 carries news.
        EXPECT_EQ(rx[3], 0);
        rx[3] = c.byte3;
      }
      return 0;
    };
    EXPECT_EQ(vextal_check_trigger_status(), c.result);
    ASSERT_EQ(transfers_.size(), c.transfers);
    EXPECT_EQ(transfers_[0].tx, (Bytes{0x18}));
    if (c.transfers == 2) {
      EXPECT_EQ(transfers_[1].tx, (Bytes{0x40, 0x66, 0x66, 0x00}));
    }
  }
  // Acknowledges the prefix and fails the four-byte query, so -7 can only come from the second
  // transfer.
  script_ = [](const Bytes& tx, uint8_t* rx) {
    rx[0] = 0x01;
    return tx.size() == 1 ? 0 : -7;
  };
  EXPECT_EQ(vextal_check_trigger_status(), -7);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::config signle instruct failed 0\n\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::vextal_check_trigger_status vextal_spi_readWrite err -7\n\n"),
            std::string::npos);
}

TEST_F(SensorCommandsTest, LowPowerCommand) {
  g_logFlag = 0;
  EXPECT_EQ(vkp_dev_low_power_cfg(), 0);
  EXPECT_EQ(chip_->mode(), sim::sensor::ChipMode::kLowPower);
  chip_->inject({.kind = FaultKind::kNack, .command = 0x00, .value = 0x00});
  EXPECT_EQ(vkp_dev_low_power_cfg(), -1);
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x00, .value = -4});
  EXPECT_EQ(vkp_dev_low_power_cfg(), -4);
  // Three calls, three transfers: unlike the work-mode switch, a refused low-power command is not
  // retried.
  EXPECT_EQ(first_bytes(), (Bytes{0x00, 0x00, 0x00}));
  // Written whatever the log flag.
  EXPECT_EQ(count_of(log(), "vextalTA::Dunmar NORML_CONFIG\n"), 3u);
}

}  // namespace
