// The finger trigger of the chip model: threshold against the scene's level,
// polarity per mode, settling time.
#include <gtest/gtest.h>

#include <cmath>

#include "chip_fixture.h"

namespace sim::sensor {
namespace {

class ChipTriggerTest : public ChipTest {
 protected:
  // Programs threshold and enters a trigger mode (0x14 or 0x84), as the
  // driver's trigger configuration does.
  void configure(uint8_t threshold, uint8_t mode_command) {
    enter_work_mode();
    send({0x21, 0x66, 0x66, 0x36, 0x10, 0xFD, threshold});
    ASSERT_EQ(command(mode_command), 0x01);
  }
  bool asserted() {
    EXPECT_EQ(command(0x18), 0x01);
    const Bytes status = send({0x40, 0x66, 0x66, 0x00});
    EXPECT_TRUE(status[3] == 0x00 || status[3] == 0x80);
    return status[3] != 0;
  }
  void settle() { clock_.advance_ns(100'000'000); }
};

TEST_F(ChipTriggerTest, FingerDownModeFiresWhileTheThresholdIsAboveTheLevel) {
  ASSERT_EQ(chip_.trigger_level(), 0xA8);
  struct Case {
    uint8_t threshold;
    bool fires;
  };
  for (const Case& c : {Case{0xFD, true}, Case{0xA9, true}, Case{0xA8, false}, Case{0x6D, false}}) {
    configure(c.threshold, 0x14);
    settle();
    EXPECT_EQ(asserted(), c.fires) << std::hex << int(c.threshold);
  }
}

TEST_F(ChipTriggerTest, FingerUpModeHasTheOppositePolarity) {
  configure(0xA1, 0x84);
  settle();
  EXPECT_TRUE(asserted());
  configure(0xA8, 0x84);
  settle();
  EXPECT_FALSE(asserted());
}

TEST_F(ChipTriggerTest, AFingerLowersTheLevel) {
  scene_.place(pressed_finger());
  EXPECT_GT(pressed_finger().coverage(), 0.9);
  EXPECT_EQ(chip_.trigger_level(), 0xA8 - std::lround(pressed_finger().coverage() * 0x40));
  configure(0x80, 0x14);
  settle();
  EXPECT_TRUE(asserted());
  configure(0xA1, 0x84);  // finger-up threshold: a finger on it keeps quiet
  settle();
  EXPECT_FALSE(asserted());
}

TEST_F(ChipTriggerTest, StatusIsQuietWhileSettlingAndOutsideTriggerModes) {
  configure(0xFD, 0x14);
  EXPECT_FALSE(asserted());
  clock_.advance_ns(50'000'000);
  EXPECT_TRUE(asserted());
  enter_work_mode();
  EXPECT_FALSE(asserted());
}

TEST_F(ChipTriggerTest, FlickerAlternatesOnlyOneStepPastTheEdge) {
  // value 1: asserted first. The step past the edge is 0xA9 going down and
  // 0xA7 going up; the edge itself and farther thresholds stay steady.
  chip_.inject({.kind = FaultKind::kTriggerFlicker, .count = kForever, .value = 1});
  struct Case {
    uint8_t threshold, mode_command;
    bool first, second;
  };
  for (const Case& c : {Case{0xA9, 0x14, true, false}, Case{0xA7, 0x84, true, false}, Case{0xA8, 0x14, false, false},
                        Case{0xAA, 0x14, true, true}, Case{0xA6, 0x84, true, true}}) {
    SCOPED_TRACE(c.threshold);
    configure(c.threshold, c.mode_command);
    settle();
    EXPECT_EQ(asserted(), c.first);
    EXPECT_EQ(asserted(), c.second);
    EXPECT_EQ(chip_.trigger_asserted(), c.first || c.second) << "the steady comparator";
    // Alternation goes on across configurations: re-arm the phase.
    chip_.clear_faults();
    chip_.inject({.kind = FaultKind::kTriggerFlicker, .count = kForever, .value = 1});
  }
  // value 0: quiet first; count 1: one flickering answer, then steady.
  chip_.clear_faults();
  chip_.inject({.kind = FaultKind::kTriggerFlicker, .count = 1, .value = 0});
  configure(0xA9, 0x14);
  settle();
  EXPECT_FALSE(asserted());
  EXPECT_TRUE(asserted());
  EXPECT_TRUE(asserted());
}

TEST_F(ChipTriggerTest, TriggerModeIsEnteredOnlyFromWorkMode) {
  EXPECT_EQ(command(0x14), 0x00);
  EXPECT_EQ(chip_.mode(), ChipMode::kIdle);
}

}  // namespace
}  // namespace sim::sensor
