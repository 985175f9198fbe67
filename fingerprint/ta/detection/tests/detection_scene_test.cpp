// Finger detection through the commands, over the socket, on a simulated
// sensor whose scene a test script changes from frame to frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "detection_fixture.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"
#include "sim/sensor/finger_scene.h"

namespace {

using sim::finger::MasterPrint;
using sim::finger::Touch;

// The synthetic-finger scene with a hook that may place, move or lift the
// finger before each frame is taken (frames numbered from 0 per request).
class ScriptedScene : public sim::sensor::Scene {
 public:
  using Step = std::function<void(sim::sensor::FingerScene&, int32_t frame)>;

  explicit ScriptedScene(uint64_t seed) : scene_(seed) {}

  void set(Step step) {
    step_ = std::move(step);
    frame_ = 0;
  }
  sim::sensor::FingerScene& scene() { return scene_; }

  void render(int32_t level, uint64_t seed, uint16_t* frame) override {
    if (step_) step_(scene_, frame_++);
    scene_.render(level, seed, frame);
  }
  double contact_share() const override { return scene_.contact_share(); }

 private:
  sim::sensor::FingerScene scene_;
  Step step_;
  int32_t frame_ = 0;
};

sim::finger::Impression touch(double coverage, uint64_t seed = 3) {
  Touch t;
  t.coverage = coverage;
  t.seed = seed;
  return sim::finger::renderImpression(MasterPrint::generate(7), t);
}

class DetectionSceneTest : public DetectionTest {
 protected:
  void SetUp() override {
    DetectionTest::SetUp();
    chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, scripted_);
    ASSERT_EQ(call(FP_REQUEST_INIT).Word(0), 0);
  }

  int32_t detect(int32_t mode) { return call(FP_REQUEST_DETECT_FINGER, {mode}).Word(0); }
  int32_t capture(int32_t isEnroll) { return call(FP_REQUEST_DO_CAPTURE_IMAGE, {isEnroll}).Word(0); }

  ScriptedScene scripted_{1};
};

TEST_F(DetectionSceneTest, SceneTable) {
  const sim::finger::Impression full = touch(1.0);
  const sim::finger::Impression partial = touch(0.55);
  const sim::finger::Impression sliver = touch(0.3);
  struct Case {
    const char* name;
    ScriptedScene::Step step;
    int32_t detect0;   // DETECT_FINGER mode 0 (filtered)
    int32_t capture;   // DO_CAPTURE_IMAGE outside enrolment (unfiltered)
  };
  const Case cases[] = {
      {"empty", [](auto& s, int32_t) { s.lift(); }, 0x80, 0x80},
      {"placed", [&](auto& s, int32_t) { s.place(full); }, 0, 0},
      {"partial", [&](auto& s, int32_t) { s.place(partial); }, 0, 0},
      // Lifting while the frames are taken: less and less contact.
      {"moving", [&](auto& s, int32_t frame) { s.place(frame % 2 == 0 ? partial : sliver); }, -1, DE_TOO_FAST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_.set(c.step);
    EXPECT_EQ(detect(0), c.detect0);
    scripted_.set(c.step);
    EXPECT_EQ(capture(0), c.capture);
  }
}

TEST_F(DetectionSceneTest, FingerUpAndQualityOfANormalTouch) {
  const sim::finger::Impression full = touch(1.0);
  scripted_.set([&](auto& s, int32_t) { s.place(full); });
  EXPECT_EQ(detect(1003), 0);  // quality passes
  EXPECT_EQ(detect(1), 0);     // finger still present
  scripted_.set([](auto& s, int32_t) { s.lift(); });
  EXPECT_EQ(detect(1), 0x80);  // lifted
}

TEST_F(DetectionSceneTest, BadPixelCheck) {
  EXPECT_EQ(detect(1002), 0);
  // Most of the sensor saturated white: too many bad pixels, 0x86, which
  // the command answers as -1.
  chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, scripted_, sim::sensor::ChipOptions{.level_per_gain_step = 4000});
  g_calibration.gWgAgc = 0x00;
  EXPECT_EQ(detect(1002), -1);
}

TEST_F(DetectionSceneTest, QualityBeforeAnyImageAsksForABackgroundCheck) {
  const vextal_ta_client::Reply reply = call(FP_REQUEST_GET_QUALITY);
  EXPECT_EQ(reply.Word(0), 0);
  EXPECT_EQ(reply.Word(1), 0);
  EXPECT_EQ(reply.Word(3), 0);
  EXPECT_EQ(g_detection.bgCheckPending, 1);
  // The next finger-up check with the finger on grades the background once.
  const sim::finger::Impression full = touch(1.0);
  scripted_.set([&](auto& s, int32_t) { s.place(full); });
  EXPECT_EQ(detect(1), 0);
  EXPECT_EQ(g_detection.bgCheckPending, 0);
}

TEST_F(DetectionSceneTest, UnknownDetectModeAnswersNoFinger) {
  EXPECT_EQ(detect(7), 0x80);
  EXPECT_NE(log().find("vextalTA::VKP_NZ: FP_REQUEST_DETECT_FINGER, unknown flag = 7\n"), std::string::npos);
}

}  // namespace
