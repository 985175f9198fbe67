// One-byte commands, modes, chip ID and register banks of the chip model.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace sim::sensor {
namespace {

using ChipProtocolTest = ChipTest;

// 0x90 is refused here because it starts a frame read only in a longer transfer. 0x18 is
// acknowledged even though a single 0x0C before it is too few to enter work mode.
TEST_F(ChipProtocolTest, KnownOneByteCommandsAreAcknowledgedUnknownOnesAreNot) {
  struct Case {
    uint8_t command;
    uint8_t reply;
  };
  const Case cases[] = {{0x00, 0x01}, {0x0C, 0x01}, {0x18, 0x01}, {0xA0, 0x01}, {0x55, 0x00}, {0x90, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(command(c.command), c.reply) << std::hex << int(c.command);
}

TEST_F(ChipProtocolTest, WorkModeNeedsTwo0x0CImmediatelyBefore0x18) {
  command(0x0C);
  command(0x18);
  EXPECT_EQ(chip_.mode(), ChipMode::kIdle);
  command(0x0C);
  command(0x0C);
  // The four-byte transfer resets the step count from two to zero, so the 0x18 after it is
  // acknowledged without changing the mode.
  send({0x40, 0x66, 0x66, 0x00});  // anything in between breaks the sequence
  command(0x18);
  EXPECT_EQ(chip_.mode(), ChipMode::kIdle);
  enter_work_mode();
  command(0x00);
  EXPECT_EQ(chip_.mode(), ChipMode::kLowPower);
}

TEST_F(ChipProtocolTest, ChipIdIsAnsweredInByte3OnlyInWorkMode) {
  EXPECT_EQ(send({0x74, 0x66, 0x66, 0x66}), (Bytes{0, 0, 0, 0}));
  enter_work_mode();
  // The driver sends the query in place: tx and rx are one buffer.
  Bytes query = {0x74, 0x66, 0x66, 0x66};
  // Passing one buffer checks that the chip saves the request before it clears the reply;
  // otherwise the command byte would be lost.
  ASSERT_EQ(chip_.transfer(query.data(), query.data(), 4, kSpeed), 0);
  EXPECT_EQ(query, (Bytes{0, 0, 0, 0x88}));
}

// Bank 0x28 powers on as zeros, so the first echo is 0x00 0x00 instead of 0x60 0x39. The second
// write returns what the first one stored.
TEST_F(ChipProtocolTest, GroupWriteEchoesPreviousRegisterContent) {
  enter_work_mode();
  const Bytes group = {0x28, 0x66, 0x66, 0x60, 0x39};
  const Bytes first = send(group);
  EXPECT_NE(Bytes(first.begin() + 3, first.end()), Bytes(group.begin() + 3, group.end()));
  const Bytes second = send(group);
  EXPECT_EQ(Bytes(second.begin() + 3, second.end()), Bytes(group.begin() + 3, group.end()));
  EXPECT_EQ(second[0], 0x00);  // command and filler positions carry nothing
  EXPECT_EQ(chip_.register_byte(0x28, 1), 0x39);
}

TEST_F(ChipProtocolTest, RegisterBanksAreSeparateAndIgnoredOutsideWorkMode) {
  enter_work_mode();
  write_group0(0xA0);
  send({0x27, 0x66, 0x66, 0x24, 0x2C, 0x63, 0xF3});
  EXPECT_EQ(chip_.register_byte(0x21, 3), 0xA0);
  EXPECT_EQ(chip_.register_byte(0x27, 3), 0xF3);
  command(0x00);
  // In low power the write gets seven zeros and changes nothing, so the register keeps 0xA0 from
  // the earlier write.
  EXPECT_EQ(send({0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, 0xB0}), (Bytes(7, 0)));
  EXPECT_EQ(chip_.register_byte(0x21, 3), 0xA0);
}

TEST_F(ChipProtocolTest, TransfersTakeTheirTimeOnTheWire) {
  const int64_t before = clock_.now_ns();
  Bytes tx(6000, 0x66);
  // 0x66 is no known command, so this transfer costs time and does nothing else.
  send(tx);
  // 6,000 bytes at 6 MHz: 8 ms, plus a small fixed overhead.
  EXPECT_GE(clock_.now_ns() - before, 8'000'000);
  EXPECT_LT(clock_.now_ns() - before, 8'100'000);
  // A zero speed is refused before the time is computed, which would otherwise divide by zero.
  EXPECT_EQ(chip_.transfer(tx.data(), tx.data(), 1, 0), -1);
}

// Runs the same fixture with a chip that does not answer.
class SilentChipTest : public ChipTest {
 protected:
  SilentChipTest() : ChipTest(ChipOptions{.answering = false}) {}
};

// Silence is not a transfer error: send() still expects a return of 0, and a driver can notice the
// absent chip only by its zero replies.
TEST_F(SilentChipTest, ClocksBackOnlyZeros) {
  EXPECT_EQ(command(0x0C), 0x00);
  EXPECT_EQ(send({0x74, 0x66, 0x66, 0x66}), (Bytes{0, 0, 0, 0}));
}

}  // namespace
}  // namespace sim::sensor
