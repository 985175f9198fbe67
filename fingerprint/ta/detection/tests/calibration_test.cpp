// Gain and interrupt calibration against the simulated chip: FP_REQUEST_INIT
// over the socket, the threshold search over comparator edges, failures.
#include <gtest/gtest.h>

#include <cstdio>

#include "detection_fixture.h"
#include "sim/sensor/chip_faults.h"

namespace {

using sim::sensor::ChipFault;
using sim::sensor::FaultKind;

using CalibrationTest = DetectionTest;

TEST_F(CalibrationTest, InitOverTheSocketCalibratesGainBackgroundAndThresholds) {
  const uint8_t expected_gain = model_gain_crossing();
  const int64_t start_ns = clock_.now_ns();
  const uint64_t frames_before = chip_->frames_latched();
  EXPECT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
  const int64_t init_ms = (clock_.now_ns() - start_ns) / 1'000'000;

  EXPECT_EQ(g_calibration.chipId, 0x88);
  EXPECT_EQ(g_calibration.gWgAgc, expected_gain);
  EXPECT_NEAR(g_calibration.bgMeanVal, CALIB_TARGET_MEAN, 24);
  // The quiet edge of the comparator with the finger off is its level.
  const int32_t edge = chip_->trigger_level();
  EXPECT_EQ(g_calibration.interruptVal, edge);
  EXPECT_EQ(g_calibration.triggerVal, edge + 0x20);
  EXPECT_EQ(g_calibration.triggerValInit, edge + 0x20);
  EXPECT_EQ(g_calibration.upTriggerVal, edge - 7);
  // The background was captured (preprocessing repairs it in place) and
  // taken by the library.
  EXPECT_EQ(g_deviceContext.calType, 1);
  EXPECT_EQ(g_deviceContext.preMode, 1);
  std::vector<uint16_t> background(g_deviceContext.background, g_deviceContext.background + SENSOR_PIXELS);
  EXPECT_NEAR(mean(background), CALIB_TARGET_MEAN, 24);
  EXPECT_EQ(g_deviceContext.state.meanLevel, mean(background) >> 4);
  std::printf("INIT: %lld ms virtual, %zu transfers, %llu bytes, %llu frames, gain 0x%02X, mean %d, "
              "interruptVal 0x%02X, triggerVal 0x%02X, upTriggerVal 0x%02X\n",
              static_cast<long long>(init_ms), transfers_.size(), static_cast<unsigned long long>(bytes_sent()),
              static_cast<unsigned long long>(chip_->frames_latched() - frames_before), g_calibration.gWgAgc,
              g_calibration.bgMeanVal, g_calibration.interruptVal, g_calibration.triggerVal,
              g_calibration.upTriggerVal);
}

TEST_F(CalibrationTest, GainCrossingFollowsTheChipCurveInEitherHalf) {
  // 0xF0: the first probe sees a mean above the target, the upper half;
  // 0xFF: every probe stays above it and the search ends at 0xFE.
  for (uint8_t calibrated : {uint8_t{0xB1}, uint8_t{0xC4}, uint8_t{0xF0}, uint8_t{0xFF}}) {
    SCOPED_TRACE(calibrated);
    use_chip({.calibrated_gain = calibrated});
    g_sensorChip = {};
    ASSERT_EQ(vextal_ensure_chip_identified(), 0);
    ASSERT_EQ(InitDevice(&g_deviceContext), 0);
    EXPECT_EQ(g_calibration.gWgAgc, model_gain_crossing());
  }
}

// Frames of one flat level.
class FlatScene : public sim::sensor::Scene {
 public:
  void render(int32_t level, uint64_t, uint16_t* frame) override {
    for (int32_t pixel = 0; pixel < SENSOR_PIXELS; ++pixel) frame[pixel] = static_cast<uint16_t>(level);
  }
  double contact_share() const override { return 0; }
};

TEST_F(CalibrationTest, ProbeMeetingTheTargetEndsTheSearch) {
  // A gain curve flat at the target: the first probe (0xE0) is not below
  // it, so the upper half, and its first probe 0xEF meets it.
  FlatScene flat;
  chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, flat,
                                                    sim::sensor::ChipOptions{.level_per_gain_step = 0});
  ASSERT_EQ(chip_->background_level(0xA0), CALIB_TARGET_MEAN);
  identify();
  ASSERT_EQ(InitDevice(&g_deviceContext), 0);
  EXPECT_EQ(g_calibration.gWgAgc, 0xEF);
  EXPECT_NE(log().find("vextalTA::AGC adjust range: [e0 - ff]\n"), std::string::npos);
}

TEST_F(CalibrationTest, ThresholdsFollowTheComparatorEdge) {
  struct Case {
    uint8_t idle_level;
    uint8_t interrupt_val, trigger_val, up_trigger_val;
  };
  const Case cases[] = {
      {0xA8, 0xA8, 0xC8, 0xA1},
      {0xDD, 0xDD, 0xFD, 0xD6},  // + 0x20 lands on the limit
      {0xF5, 0xF5, 0xFD, 0xEE},  // fine phase from 0xFC down to the edge
      {0xFE, 0x00, 0xFD, 0xFD},  // 0xFD already quiet: not found
      {0x50, 0x00, 0xFD, 0xFD},  // every coarse value fires, no earlier search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle_level);
    use_chip({.idle_trigger_level = c.idle_level});
    g_sensorChip = {};
    g_irq = {};
    ASSERT_EQ(vextal_ensure_chip_identified(), 0);
    ASSERT_EQ(InitDevice(&g_deviceContext), 0);
    EXPECT_EQ(g_calibration.interruptVal, c.interrupt_val);
    EXPECT_EQ(g_calibration.triggerVal, c.trigger_val);
    EXPECT_EQ(g_calibration.triggerValInit, c.trigger_val);
    EXPECT_EQ(g_calibration.upTriggerVal, c.up_trigger_val);
  }
}

TEST_F(CalibrationTest, FlickerOneStepPastTheEdgeYieldsTheFirstQuietAnswer) {
  // The search returns the first value, walking down, whose one query is
  // quiet. Level 0xA8: coarse 0x9D, fine from 0xAC; the flickering 0xA9
  // answers asserted first (edge found) or quiet first (0xA9 taken).
  // Level 0xAC: the coarse 0xAD flickers; asserted first gives coarse 0x9D
  // and fine 0xAC at once; quiet first gives coarse 0xAD, and the fine
  // phase from 0xBC, firing all the way, ends on reaching 0xAD without
  // asking it again.
  struct Case {
    uint8_t idle_level;
    int32_t asserted_first;
    uint8_t interrupt_val;
  };
  const Case cases[] = {{0xA8, 1, 0xA8}, {0xA8, 0, 0xA9}, {0xAC, 1, 0xAC}, {0xAC, 0, 0xAD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.idle_level) << " first " << c.asserted_first);
    use_chip({.idle_trigger_level = c.idle_level});
    chip_->inject({.kind = FaultKind::kTriggerFlicker, .count = sim::sensor::kForever, .value = c.asserted_first});
    g_sensorChip = {};
    g_irq = {};
    ASSERT_EQ(vextal_ensure_chip_identified(), 0);
    ASSERT_EQ(InitDevice(&g_deviceContext), 0);
    EXPECT_EQ(g_calibration.interruptVal, c.interrupt_val);
    EXPECT_EQ(g_calibration.triggerVal, c.interrupt_val + 0x20);
    EXPECT_EQ(g_calibration.upTriggerVal, c.interrupt_val - 7);
  }
}

TEST_F(CalibrationTest, AllFiringSearchFallsBackToTheLastQuietCoarseValue) {
  identify();
  EXPECT_EQ(searchInterruptValue(0), 0xA8);
  EXPECT_EQ(g_irq.lastCoarseVal, 0x9D);
  use_chip({.idle_trigger_level = 0x50});
  // 0x9D fires now; the fine phase walks from 0xAC down to 0x9D.
  EXPECT_EQ(searchInterruptValue(0), 0x9D);
}

TEST_F(CalibrationTest, FailedSearchIsNoThreshold) {
  identify();
  // The third status query fails on the wire.
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x40, .skip = 2, .count = 1, .value = -7});
  ASSERT_EQ(InitDevice(&g_deviceContext), 0);
  EXPECT_EQ(g_calibration.interruptVal, 0);
  EXPECT_EQ(g_calibration.triggerVal, 0xFD);
  EXPECT_EQ(g_calibration.upTriggerVal, 0xFD);
  EXPECT_NE(log().find("interrupt value search failed(-7)"), std::string::npos);
}

TEST_F(CalibrationTest, FailedCaptureAnswersMinusOneAndKeepsTheCalibration) {
  EXPECT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
  const CalibrationParameter before = g_calibration;
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x90, .count = sim::sensor::kForever, .value = -5});
  EXPECT_EQ(call(FP_REQUEST_INIT).Word(0), -1);
  EXPECT_EQ(std::memcmp(&before, &g_calibration, sizeof before), 0);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::Get gWgAgc Read_Slice_Image failed!\n"), std::string::npos);
  EXPECT_NE(text.find("vextalTA::InitDevice() failed!\n"), std::string::npos);
}

TEST_F(CalibrationTest, SecondInitClearsTheTrackingOfTheOldThresholds) {
  EXPECT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
  g_irq.InterruptOK = 1;
  g_irq.triggerBacked = 1;
  g_irq.irqBuildTime = {1, 5};
  g_irq.upCalibBits = 1;
  g_detection.triggerDel = 2;
  g_detection.misreportCount = 3;
  g_calibration.triggerVal = 0x40;
  EXPECT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
  EXPECT_EQ(g_calibration.triggerVal, chip_->trigger_level() + 0x20);
  EXPECT_EQ(g_irq.InterruptOK, 0);
  EXPECT_EQ(g_irq.triggerBacked, 0);
  EXPECT_EQ(g_irq.irqBuildTime.set, 0);
  EXPECT_EQ(g_irq.upCalibBits, 0);
  EXPECT_EQ(g_detection.triggerDel, 0);
  EXPECT_EQ(g_detection.misreportCount, 0);
  EXPECT_EQ(g_irq.lastCoarseVal, 0x9D);  // the search's fallback survives
}

// Frames whose level swings by 200 from one to the next: never stable.
class SwingingScene : public sim::sensor::Scene {
 public:
  void render(int32_t level, uint64_t, uint16_t* frame) override {
    const int32_t value = level + (rendered_++ % 2) * 200;
    for (int32_t pixel = 0; pixel < SENSOR_PIXELS; ++pixel) frame[pixel] = static_cast<uint16_t>(value);
  }
  double contact_share() const override { return 0; }

 private:
  int32_t rendered_ = 0;
};

TEST_F(CalibrationTest, StableCaptureDeliversTheLastOfElevenUnstableFrames) {
  SwingingScene swinging;
  chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, swinging);
  identify();
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
  const uint64_t before = chip_->frames_latched();
  EXPECT_EQ(getStableBgImage(frame.data(), 0xC4), 0);
  EXPECT_EQ(chip_->frames_latched() - before, 11u);
  EXPECT_EQ(frame[0], chip_->background_level(0xC4));  // the 11th frame is an even one
  EXPECT_NE(log().find("vextalTA::StableBgImage: Can not get stable image...after 11 images\n"),
            std::string::npos);
}

TEST_F(CalibrationTest, StableCaptureFailures) {
  identify();
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0x123);
  EXPECT_EQ(getStableBgImage(nullptr, 0xC4), DE_NO_BUFFER);
  // The second frame read fails twice (with its retry).
  chip_->inject({.kind = FaultKind::kTransferError, .command = 0x90, .skip = 1, .count = 2, .value = -5});
  EXPECT_EQ(getStableBgImage(frame.data(), 0xC4), DE_SENSOR_ERROR);
  EXPECT_EQ(frame[0], 0x123);
  EXPECT_NE(log().find("vextalTA::readOneFrame failed after 1 images\n"), std::string::npos);
}

TEST(TriggerStepTest, ClampsToTheThresholdRange) {
  EXPECT_EQ(trigger_step(0x02, -4), 0x00);
  EXPECT_EQ(trigger_step(0xFA, 3), 0xFD);
  EXPECT_EQ(trigger_step(0xFC, 2), 0xFD);
  EXPECT_EQ(trigger_step(0x40, 0x20), 0x60);
  EXPECT_EQ(trigger_step(0xDE, 0x20), 0xFD);
}

}  // namespace
