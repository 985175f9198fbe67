// Preprocessing and detection on frames of the simulated sensor: bit-exact
// against the literal model over sequences that pass through background
// learning and refresh, the detection confusion table over scenes, the
// flat-field residual over the teaching frames, and raw frames through
// preprocessing into quality grading and feature extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alg_api.h"
#include "frames/finger_detect.h"
#include "frames/preprocess.h"
#include "features/ftr_record.h"
#include "testing/heap_checked_test.h"
#include "frames/tests/preprocess_model.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"
#include "sim/sensor/finger_scene.h"

namespace {

namespace model = preprocess_model;
using sim::finger::Impression;
using sim::finger::MasterPrint;
using sim::finger::Touch;
using sim::sensor::FingerScene;

constexpr int32_t kCalibratedLevel = 1920;

std::vector<uint16_t> render(FingerScene& scene, int32_t level, uint64_t seed) {
  std::vector<uint16_t> frame(kFramePixels);
  scene.render(level, seed, frame.data());
  return frame;
}

Impression touchAt(const MasterPrint& master, double dx, double dy, double coverage, double edgeDirection,
                   uint64_t seed) {
  Touch touch;
  touch.center = {sim::finger::kMasterWidth / 2.0 + dx, sim::finger::kMasterHeight / 2.0 + dy};
  touch.coverage = coverage;
  touch.edgeDirection = edgeDirection;
  touch.seed = seed;
  return sim::finger::renderImpression(master, touch);
}

// An even contact without ridges: a flat dark object on the sensor.
Impression flatObject(float strength) {
  Impression impression;
  impression.contact.assign(sim::finger::kSensorPixels, strength);
  impression.contactMask.assign(sim::finger::kSensorPixels, 1);
  return impression;
}

// Line noise: every row of the frame shifted by its own offset of up to
// ±amplitude, drawn afresh for each frame (seed), as a sensor whose row
// readout drifts from frame to frame shows it.
void addRowNoise(std::vector<uint16_t>& frame, int32_t amplitude, uint64_t seed) {
  if (amplitude == 0) return;
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const int32_t offset = static_cast<int32_t>(x % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
    for (int32_t c = 0; c < kFrameWidth; ++c) {
      uint16_t& v = frame[y * kFrameWidth + c];
      v = static_cast<uint16_t>(std::clamp<int32_t>(v + offset, 0, 4095));
    }
  }
}

class FramesSimTest : public HeapCheckedTest {};

// The library and the model run side by side over one sequence; states,
// repaired frames and mode words must agree after every frame.
TEST_F(FramesSimTest, PreprocessingMatchesTheModelThroughLearningAndRefresh) {
  struct Case {
    uint64_t sensorSeed;
    int32_t flags;
    int32_t changeThreshold;
    int32_t rowNoise;
  };
  const Case cases[] = {
      {1, kPreProcessInvert, 700, 0},
      {2, kPreProcessInvert, 700, 150},  // banded frames: the refresh replaces
      {3, kPreProcessInvert | kPreProcessUnsmoothed, 700, 0},
      {4, kPreProcessInvert | kPreProcessOffsetMode, 700, 0},
  };
  int32_t replacements = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sensor " << c.sensorSeed << " flags " << c.flags);
    const MasterPrint master = MasterPrint::generate(c.sensorSeed);
    FingerScene scene(c.sensorSeed);
    auto state = std::make_unique<PreProcessState>();
    auto expected = std::make_unique<PreProcessState>();
    int32_t mode = kModeInitialise, modelMode = kModeInitialise;
    // Empty frames, then 16 touches (learnCount passes 10, so the refresh
    // runs), an empty frame in between and a lift at the end.
    for (int32_t k = 0; k < 22; ++k) {
      SCOPED_TRACE(k);
      if (k == 2 || k == 12) scene.place(touchAt(master, k, -k / 2.0, 1.0, 0, k));
      if (k == 9 || k == 20) scene.lift();
      if (k == 10) scene.place(touchAt(master, -6, 4, 0.9, 1.0, 77));
      std::vector<uint16_t> frame = render(scene, kCalibratedLevel, 100 + k);
      addRowNoise(frame, c.rowNoise, k);
      std::vector<uint16_t> modelFrame = frame;
      ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), c.flags, &mode, c.changeThreshold, 1), ALG_OK);
      model::preProcess(modelFrame.data(), expected.get(), c.flags, &modelMode, c.changeThreshold, 1);
      ASSERT_EQ(frame, modelFrame);
      ASSERT_EQ(mode, modelMode);
      ASSERT_EQ(std::memcmp(state.get(), expected.get(), sizeof(PreProcessState)), 0)
          << "learnCount " << state->learnCount << " / " << expected->learnCount;
      replacements += state->changed == 2 ? 1 : 0;
    }
    EXPECT_GT(state->learnCount, 10);
  }
  EXPECT_GT(replacements, 0) << "no frame exercised a refresh replacement";
}

// Detection on the library and on the model over a scene that drifts,
// touches, moves and lifts: answers and states agree frame by frame.
TEST_F(FramesSimTest, DetectionMatchesTheModelOverDriftTouchAndLift) {
  for (uint64_t seed : {5u, 6u}) {
    SCOPED_TRACE(seed);
    const MasterPrint master = MasterPrint::generate(seed);
    FingerScene scene(seed);
    auto state = std::make_unique<PreProcessState>();
    auto expected = std::make_unique<PreProcessState>();
    model::Detector detector;
    int32_t mode = kModeInitialise, modelMode = kModeInitialise;
    std::vector<uint16_t> calibration = render(scene, kCalibratedLevel, 1);
    std::vector<uint16_t> modelCalibration = calibration;
    ASSERT_EQ(preProcess(calibration.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
    model::preProcess(modelCalibration.data(), expected.get(), kPreProcessInvert, &modelMode, 700, 1);
    detector.quiet = 0;
    for (int32_t k = 0; k < 40; ++k) {
      SCOPED_TRACE(k);
      const int32_t level = kCalibratedLevel + (k < 20 ? 12 * k : 240);
      if (k == 20) scene.place(touchAt(master, 0, 0, 1.0, 0, k));
      if (k == 25) scene.place(touchAt(master, 5, 3, 1.0, 0, k));
      if (k == 30) scene.lift();
      std::vector<uint16_t> frame = render(scene, level, 200 + k);
      std::vector<uint16_t> modelFrame = frame;
      const bool up = k >= 25;
      const int32_t answer = up ? isFingerUp(frame.data(), state.get(), &mode)
                                : isFingerDown(frame.data(), state.get(), &mode, 5);
      const int32_t modelAnswer = up ? detector.up(modelFrame.data(), expected.get(), &modelMode)
                                     : detector.down(modelFrame.data(), expected.get(), &modelMode, 5);
      ASSERT_EQ(answer, modelAnswer);
      ASSERT_EQ(frame, modelFrame);
      ASSERT_EQ(std::memcmp(state.get(), expected.get(), sizeof(PreProcessState)), 0)
          << "convergence " << state->convergence << " / " << expected->convergence;
    }
  }
}

// One scene of the confusion table: what lies on the sensor frame by frame
// after calibration, which check the trusted application would run, and the
// answer it should get.
struct SceneStep {
  int32_t level;
  bool fingerUpCheck;
  int32_t expected;
};

struct DetectionScene {
  std::string name;
  // Sets up the scene for frame k and returns the step.
  std::function<SceneStep(FingerScene&, const MasterPrint&, int32_t k)> step;
  int32_t frames;
};

std::vector<DetectionScene> detectionScenes() {
  auto down = [](int32_t expected) { return SceneStep{kCalibratedLevel, false, expected}; };
  // edgeDirection 0 puts the contact edge across the sensor (a band along
  // one side); about π/4 puts it across a corner.
  auto partial = [down](double coverage, double edgeDirection) {
    return [down, coverage, edgeDirection](FingerScene& scene, const MasterPrint& master, int32_t k) {
      if (k == 0) scene.place(touchAt(master, 0, 0, coverage, edgeDirection, 11));
      // A partial touch is still a finger; how much of the sensor it
      // covers is for the valid-area measure to judge.
      return down(ALG_FINGER_PRESENT);
    };
  };
  return {
      {"empty sensor", [down](FingerScene&, const MasterPrint&, int32_t) { return down(0); }, 12},
      {"background drifting up",
       [](FingerScene&, const MasterPrint&, int32_t k) { return SceneStep{kCalibratedLevel + 10 * k, false, 0}; }, 40},
      {"background drifting down",
       [](FingerScene&, const MasterPrint&, int32_t k) { return SceneStep{kCalibratedLevel - 10 * k, false, 0}; }, 40},
      {"finger covering 25 %", partial(0.25, 0), 8},
      {"finger covering 25 %, corner", partial(0.25, 0.785), 8},
      {"finger covering 50 %", partial(0.5, 0), 8},
      {"finger covering 75 %", partial(0.75, 0), 8},
      {"finger covering 100 %", partial(1.0, 0), 8},
      {"moving finger",
       [down](FingerScene& scene, const MasterPrint& master, int32_t k) {
         scene.place(touchAt(master, 3 * k, -2 * k, 1.0, 0, 20 + k));
         return down(ALG_FINGER_PRESENT);
       },
       10},
      {"flat dark object",
       [down](FingerScene& scene, const MasterPrint&, int32_t k) {
         if (k == 0) scene.place(flatObject(0.7f));
         return down(0);
       },
       10},
      {"lift",
       [](FingerScene& scene, const MasterPrint& master, int32_t k) {
         // Down on frames 0 .. 3, then the finger-up check: still there on
         // 4 .. 5, gone from 6 on.
         if (k == 0) scene.place(touchAt(master, 0, 0, 1.0, 0, 31));
         if (k == 6) scene.lift();
         return SceneStep{kCalibratedLevel, k >= 4, k < 6 ? ALG_FINGER_PRESENT : 0};
       },
       12},
  };
}

TEST_F(FramesSimTest, DetectionConfusionTable) {
  constexpr uint64_t kSensors = 8;
  int64_t fingerFrames = 0, missed = 0, emptyFrames = 0, falseAlarms = 0;
  for (const DetectionScene& s : detectionScenes()) {
    int32_t right = 0, total = 0;
    for (uint64_t sensor = 1; sensor <= kSensors; ++sensor) {
      const MasterPrint master = MasterPrint::generate(100 + sensor);
      FingerScene scene(sensor);
      auto state = std::make_unique<PreProcessState>();
      int32_t mode = kModeInitialise;
      // The trusted application's start: calibrate on the empty sensor,
      // then let quiet frames confirm the background.
      std::vector<uint16_t> frame = render(scene, kCalibratedLevel, sensor * 1000);
      ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
      for (int32_t k = 0; k < 5; ++k) {
        frame = render(scene, kCalibratedLevel, sensor * 1000 + 1 + k);
        ASSERT_EQ(isFingerDown(frame.data(), state.get(), &mode, 5), 0);
      }
      ASSERT_EQ(state->convergence, 2);
      for (int32_t k = 0; k < s.frames; ++k) {
        const SceneStep step = s.step(scene, master, k);
        frame = render(scene, step.level, sensor * 1000 + 100 + k);
        const int32_t answer = step.fingerUpCheck ? isFingerUp(frame.data(), state.get(), &mode)
                                                  : isFingerDown(frame.data(), state.get(), &mode, 5);
        ++total;
        right += answer == step.expected ? 1 : 0;
        if (step.expected == ALG_FINGER_PRESENT) {
          ++fingerFrames;
          missed += answer != ALG_FINGER_PRESENT ? 1 : 0;
        } else {
          ++emptyFrames;
          falseAlarms += answer == ALG_FINGER_PRESENT ? 1 : 0;
        }
      }
      if (s.name == "lift") {
        EXPECT_EQ(state->convergence, 1) << "sensor " << sensor;
      }
    }
    std::printf("[ scene    ] %-26s %3d / %3d frames as expected\n", s.name.c_str(), right, total);
    EXPECT_EQ(right, total) << s.name;
  }
  std::printf("[ confusion] finger frames %lld, missed %lld; finger-free frames %lld, false alarms %lld\n",
              static_cast<long long>(fingerFrames), static_cast<long long>(missed),
              static_cast<long long>(emptyFrames), static_cast<long long>(falseAlarms));
}

// Coefficient of variation (per mille) of the corrected frame of an evenly
// covered sensor, after each teaching frame.
TEST_F(FramesSimTest, FlatFieldResidualFallsOverTheTeachingFrames) {
  for (uint64_t sensor : {1u, 2u, 3u}) {
    FingerScene scene(sensor);
    auto state = std::make_unique<PreProcessState>();
    int32_t mode = kModeInitialise;
    std::vector<uint16_t> frame = render(scene, kCalibratedLevel, 7);
    ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
    scene.place(flatObject(0.8f));
    std::vector<double> residual;
    for (int32_t k = 0; k < 40; ++k) {
      frame = render(scene, kCalibratedLevel, 500 + k);
      ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
      double sum = 0, squares = 0;
      int32_t n = 0;
      // The inner sensor: the repaired border lines copy their neighbours.
      for (int32_t y = 1; y < kFrameHeight - 1; ++y)
        for (int32_t x = 1; x < kFrameWidth - 1; ++x) {
          const double v = state->corrected[y * kFrameWidth + x];
          sum += v, squares += v * v, ++n;
        }
      const double mean = sum / n;
      residual.push_back(1000 * std::sqrt(squares / n - mean * mean) / mean);
    }
    EXPECT_EQ(state->learnCount, 30);
    std::printf("[ residual ] sensor %llu: CV per mille after 1, 2, 5, 10, 20, 30, 40 teaching frames: "
                "%.1f %.1f %.1f %.1f %.1f %.1f %.1f\n",
                static_cast<unsigned long long>(sensor), residual[0], residual[1], residual[4], residual[9],
                residual[19], residual[29], residual[39]);
    EXPECT_LT(residual[9], residual[0]);
    EXPECT_LT(residual[39], residual[0] * 0.7);
  }
}

// Raw frames go through preprocessing into quality grading and feature
// extraction, on the image the trusted application would choose and the
// difference map: every touch passes both, before and after the model
// matures.
TEST_F(FramesSimTest, RawFramesBecomeGradedFeatures) {
  const MasterPrint master = MasterPrint::generate(9);
  FingerScene scene(9);
  auto state = std::make_unique<PreProcessState>();
  int32_t mode = kModeInitialise;
  std::vector<uint16_t> frame = render(scene, kCalibratedLevel, 1);
  ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
  for (int32_t k = 0; k < 16; ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k << ", learnCount " << state->learnCount);
    scene.place(touchAt(master, k % 3, -(k % 2), 1.0, 0, 40 + k));
    frame = render(scene, kCalibratedLevel, 10 + k);
    ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
    uint8_t* chosen = state->learnCount <= kYoungModelLearnCount ? state->enhancedNorm : state->enhanced;
    std::vector<uint8_t> pixels(chosen, chosen + kFramePixels);
    std::vector<uint8_t> diffMap(state->diffMap, state->diffMap + kFramePixels);
    FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
    int32_t quality = -1, area = -1;
    const int32_t verdict = GainQua(&image, diffMap.data(), &quality, &area);
    EXPECT_EQ(verdict, ALG_OK) << "quality " << quality << ", area " << area;
    EXPECT_GE(area, 90);
    FtrHandle* handle = CreateFtr();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ComputeFtr(&image, handle), ALG_OK);
    EXPECT_GE((*handle->ftr)->nKeypoints, 20);
    DestroyFtr(&handle);
  }
}

}  // namespace
