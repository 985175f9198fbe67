// Trigger modes, the threshold walk and the time windows of the detection
// commands, over the socket on the simulated chip and its virtual clock.
#include <gtest/gtest.h>

#include "detection_fixture.h"
#include "fp_command.h"
#include "sensor/sensor_commands.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"

namespace {

using sim::sensor::ChipMode;

constexpr int64_t kNsPerMs = 1'000'000;

class DetectionCommandsTest : public DetectionTest {
 protected:
  void SetUp() override {
    DetectionTest::SetUp();
    ASSERT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
    edge_ = chip_->trigger_level();
  }

  int32_t set_mode(int32_t mode) { return call(FP_REQUEST_SETMODE, {mode, 1}).Word(0); }

  // Lets the trigger settle and reads its line as the host would.
  bool trigger_line() {
    clock_.advance_ns(100 * kNsPerMs);
    return vextal_check_trigger_status() == 1;
  }

  // Moves the virtual clock to `ms` after mark_ms (never back).
  void clock_at(int64_t mark_ms, int64_t ms) {
    const int64_t target = (mark_ms + ms) * kNsPerMs;
    ASSERT_GE(target, clock_.now_ns());
    clock_.advance_ns(target - clock_.now_ns());
  }

  // Runs a handler in this thread, without the socket's own clock reads, so
  // that the command reads the clock where the test put it. Returns word 0.
  static int32_t direct(fp_command_handler handler, int32_t code) {
    uint8_t request[FP_REQUEST_MAX_BYTES] = {};
    uint8_t response[2048] = {};
    fp_response_set_word(request, 0, code);
    handler(request, response);
    return fp_request_word(response, 0);
  }

  uint8_t threshold_register() const { return chip_->register_byte(0x21, 3); }

  int32_t edge_ = 0;
};

TEST_F(DetectionCommandsTest, SetModeLeavesTheChipInTheModesTriggerState) {
  const uint8_t down = g_calibration.triggerVal;
  const uint8_t init = g_calibration.triggerValInit;
  const uint8_t up = g_calibration.upTriggerVal;
  struct Case {
    int32_t mode;
    ChipMode chip_mode;
    uint8_t threshold;
    bool build_time_set;
  };
  const Case cases[] = {
      {0, ChipMode::kFingerDownTrigger, down, true},
      {1, ChipMode::kFingerDownTrigger, init, true},
      {2, ChipMode::kFingerDownTrigger, down, true},
      {-1000, ChipMode::kFingerDownTrigger, static_cast<uint8_t>(down + 2), false},  // with check: it fires
      {-999, ChipMode::kFingerDownTrigger, static_cast<uint8_t>(init + 2), false},
      {3, ChipMode::kLowPower, 0, false},
      {4, ChipMode::kFingerUpTrigger, static_cast<uint8_t>(up + 2), false},
      {1003, ChipMode::kFingerDownTrigger, down, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_irq.irqBuildTime = {};
    EXPECT_EQ(set_mode(c.mode), 0);
    EXPECT_EQ(chip_->mode(), c.chip_mode);
    if (c.chip_mode != ChipMode::kLowPower) {
      EXPECT_EQ(threshold_register(), c.threshold);
    }
    EXPECT_EQ(g_irq.irqBuildTime.set != 0, c.build_time_set);
    EXPECT_EQ(g_calibration.triggerVal, down);  // a firing check keeps the threshold
  }
  EXPECT_EQ(g_irq.lastIrqMode, -999);
  // Mode 5 does nothing but set the log flag.
  const ChipMode before = chip_->mode();
  transfers_.clear();
  EXPECT_EQ(call(FP_REQUEST_SETMODE, {5, 0}).Word(0), 0);
  EXPECT_EQ(g_logFlag, 0);
  EXPECT_TRUE(transfers_.empty());
  EXPECT_EQ(chip_->mode(), before);
}

TEST_F(DetectionCommandsTest, SetModeStepsStayInTheThresholdRange) {
  // + 2 on a threshold near the top lands on the least sensitive one, never
  // wraps past it.
  struct Case {
    int32_t mode;
    uint8_t start;
  };
  for (const Case& c : {Case{4, 0xFC}, Case{4, 0xFD}, Case{-1000, 0xFC}, Case{-1000, 0xFD}}) {
    SCOPED_TRACE(c.mode);
    g_calibration.upTriggerVal = c.start;
    g_calibration.triggerVal = c.start;
    set_mode(c.mode);
    EXPECT_EQ(threshold_register(), 0xFD);
  }
}

TEST_F(DetectionCommandsTest, QuietCheckRaisesTheThreshold) {
  // The finger-up threshold checked as a finger-down mode never fires there.
  g_calibration.triggerVal = 0x40;
  g_irq.InterruptOK = 1;
  EXPECT_EQ(set_mode(-1000), 0);
  EXPECT_EQ(g_calibration.triggerVal, 0x60);
  EXPECT_EQ(g_irq.InterruptOK, 0);
  EXPECT_NE(log().find("vextalTA::[checkIrq] vextal_check_trigger_status no irq, mode = 0\n"), std::string::npos);
}

TEST_F(DetectionCommandsTest, TriggerWalkConvergesThenWakesOnAFinger) {
  int32_t spurious = 0;
  bool quiet = false;
  for (int32_t wake = 0; wake < 60 && !quiet; ++wake) {
    ASSERT_EQ(set_mode(0), 0);
    if (!trigger_line()) {
      quiet = true;
      break;
    }
    ++spurious;
    EXPECT_EQ(call(FP_REQUEST_DETECT_FINGER, {0}).Word(0), 0x80);  // nothing on the sensor
  }
  EXPECT_GT(spurious, 0);
  ASSERT_TRUE(quiet);
  EXPECT_LE(g_calibration.triggerVal, edge_);
  EXPECT_EQ(g_deviceContext.state.convergence, 2);

  scene_.place(sim::finger::renderImpression(sim::finger::MasterPrint::generate(7), sim::finger::Touch{}));
  EXPECT_TRUE(trigger_line());
  EXPECT_EQ(call(FP_REQUEST_DETECT_FINGER, {0}).Word(0), 0);
}

TEST_F(DetectionCommandsTest, SixQuickQuietDetectionsWithdrawTheConfirmation) {
  g_irq.InterruptOK = 1;
  for (int32_t detection = 1; detection <= 6; ++detection) {
    SCOPED_TRACE(detection);
    ASSERT_EQ(set_mode(0), 0);
    EXPECT_EQ(call(FP_REQUEST_DETECT_FINGER, {0}).Word(0), 0x80);
    EXPECT_EQ(g_irq.InterruptOK, detection < 6 ? 1 : 0);
  }
  // Detections later than 300 ms after the configuration are not counted.
  g_irq.InterruptOK = 1;
  for (int32_t detection = 1; detection <= 6; ++detection) {
    ASSERT_EQ(set_mode(0), 0);
    clock_.advance_ns(300 * kNsPerMs);
    EXPECT_EQ(call(FP_REQUEST_DETECT_FINGER, {0}).Word(0), 0x80);
  }
  EXPECT_EQ(g_irq.InterruptOK, 1);
  EXPECT_EQ(g_detection.misreportCount, 0);
}

TEST_F(DetectionCommandsTest, ConvergenceWindowEndsAfterNinetySeconds) {
  g_deviceContext.state.convergence = 0;
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 1);
  ASSERT_EQ(g_convWindow.state, kWindowRunning);
  const int64_t start = g_convWindow.startMs;
  clock_at(start, 89'999);
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 1);
  clock_at(start, 90'000);
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 0);
  g_deviceContext.state.convergence = 0;
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 0);  // ended for good
}

TEST_F(DetectionCommandsTest, ConvergenceEndsTheWindowEarly) {
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 1);
  g_deviceContext.state.convergence = 1;
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 0);
}

TEST_F(DetectionCommandsTest, EsdWindowOpensOnAQuietTriggerAndClosesAfterItsTime) {
  // Convergence window over, so that only the ESD window answers 1.
  g_convWindow = {kWindowEnded, 0};
  transfers_.clear();
  call(FP_REQUEST_CHECK_FINGER);
  EXPECT_TRUE(transfers_.empty());  // outside the window: nothing

  ASSERT_EQ(set_mode(3), 0);  // low power: the trigger is quiet
  EXPECT_EQ(direct(fp_cmd_esd_check, FP_REQUEST_ESD_CHECK), 0);
  ASSERT_TRUE(g_esdStart.set);
  const int64_t opened = g_esdStart.ms;
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 1);
  const uint64_t frames = chip_->frames_latched();
  call(FP_REQUEST_CHECK_FINGER);
  EXPECT_EQ(chip_->frames_latched(), frames + 1);

  // Asserted trigger: the window is left as it was.
  ASSERT_EQ(set_mode(0), 0);
  clock_at(opened, 179'999);
  EXPECT_EQ(direct(fp_cmd_esd_check, FP_REQUEST_ESD_CHECK), 1);
  EXPECT_TRUE(g_esdStart.set);
  EXPECT_EQ(g_esdStart.ms, opened);
  // A quiet trigger restarts the open window; an asserted one at the
  // window's end closes it.
  ASSERT_EQ(set_mode(3), 0);
  EXPECT_EQ(direct(fp_cmd_esd_check, FP_REQUEST_ESD_CHECK), 0);
  const int64_t reopened = g_esdStart.ms;
  EXPECT_GT(reopened, opened + 179'999);
  ASSERT_EQ(set_mode(0), 0);
  clock_at(reopened, 180'000);
  EXPECT_EQ(direct(fp_cmd_esd_check, FP_REQUEST_ESD_CHECK), 1);
  EXPECT_FALSE(g_esdStart.set);
  EXPECT_EQ(direct(fp_cmd_is_converging, FP_REQUEST_IS_CONVERGING), 0);
}

}  // namespace
