// Injected faults of the chip model.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace sim::sensor {
namespace {

using ChipFaultsTest = ChipTest;

// The first 0x0C uses up the skip, 0x18 does not match, the next two 0x0C are spoiled, and the
// last finds the count spent.
TEST_F(ChipFaultsTest, NackSkipsThenSpoilsCountMatchingCommands) {
  chip_.inject({.kind = FaultKind::kNack, .command = 0x0C, .skip = 1, .count = 2, .value = 0x00});
  const Bytes replies = {command(0x0C), command(0x18), command(0x0C), command(0x0C), command(0x0C)};
  EXPECT_EQ(replies, (Bytes{0x01, 0x01, 0x00, 0x00, 0x01}));
  chip_.clear_faults();
  chip_.inject({.kind = FaultKind::kNack, .command = kAnyCommand, .count = kForever, .value = 0x7F});
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(command(0xA0), 0x7F);
  EXPECT_EQ(chip_.frames_latched(), 0u);  // a refused command does nothing
}

TEST_F(ChipFaultsTest, TransferErrorLeavesTheReceiveBufferAlone) {
  chip_.inject({.kind = FaultKind::kTransferError, .command = 0x74, .value = -5});
  // The fault matches on the first byte, so the 0x0C and 0x18 sent here leave it waiting for the
  // ID query.
  enter_work_mode();
  Bytes query = {0x74, 0x66, 0x66, 0x66};
  EXPECT_EQ(chip_.transfer(query.data(), query.data(), 4, kSpeed), -5);
  EXPECT_EQ(query, (Bytes{0x74, 0x66, 0x66, 0x66}));
  EXPECT_EQ(send({0x74, 0x66, 0x66, 0x66})[3], 0x88);  // count 1: the next one passes
}

TEST_F(ChipFaultsTest, CorruptEchoInvertsOneDataByte) {
  enter_work_mode();
  const Bytes group = {0x21, 0x66, 0x66, 0x36, 0x08, 0xFD, 0xA0};
  // Loads the registers first, so that the next echo should equal the data sent and a difference
  // can come only from the fault.
  send(group);
  chip_.inject({.kind = FaultKind::kCorruptEcho, .command = 0x21, .value = 2});
  const Bytes echo = send(group);
  // Data begins at byte 3, so value 2 spoils byte 5; its neighbour must be unchanged.
  EXPECT_EQ(echo[5], 0xFD ^ 0xFF);
  EXPECT_EQ(echo[6], 0xA0);
  EXPECT_EQ(chip_.register_byte(0x21, 2), 0xFD);  // the register itself is right
}

TEST_F(ChipFaultsTest, BrokenStreams) {
  struct Case {
    StreamBreak kind;
    int32_t line;
    size_t lines_found;
    int32_t last_line;
  };
  const Case cases[] = {
      {StreamBreak::kDropHeader, 5, 79, 79},
      {StreamBreak::kDropHeader, 79, 79, 78},
      {StreamBreak::kEndAfterLine, 40, 41, 40},
      {StreamBreak::kBadLineNumber, 79, 79, 78},
  };
  enter_work_mode();
  write_group0(0xC4);
  for (const Case& c : cases) {
    // The fault covers a single read, so one case cannot spill into the next.
    chip_.inject({.kind = FaultKind::kBrokenStream, .value = c.line, .stream_break = c.kind});
    std::vector<uint16_t> frame(kFramePixels, 0);
    const std::vector<int32_t> lines = decode_stream(read_stream(14336), &frame);
    EXPECT_EQ(lines.size(), c.lines_found) << "line " << c.line;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last_line);
  }
  std::vector<uint16_t> frame(kFramePixels, 0);
  EXPECT_EQ(decode_stream(read_stream(14336), &frame).size(), 80u);  // each fault spoiled one read
}

}  // namespace
}  // namespace sim::sensor
