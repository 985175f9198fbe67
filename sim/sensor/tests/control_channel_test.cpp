// Requests of the control channel acting on a chip, its scene and clock.
#include "sim/sensor/control_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <vector>

namespace sim::sensor {
namespace {

// Runs request lines against a real chip and scene, then checks the effect on those objects as
// well as the reply. Members are initialised in declaration order, so the clock and scene must
// stay above the chip, and all of them above the target.
class ControlChannelTest : public ::testing::Test {
 protected:
  std::string run(const std::string& line) { return execute_control(target_, line); }

  // The fixed noise seed lets two calls at the same level be compared for a shift in background.
  int32_t scene_mean(int32_t level) {
    std::vector<uint16_t> frame(kFramePixels);
    scene_.render(level, 9, frame.data());
    return static_cast<int32_t>(std::accumulate(frame.begin(), frame.end(), int64_t{0}) / kFramePixels);
  }

  std::mutex lock_;
  VirtualClock clock_{0};
  FingerScene scene_{1};
  SensorChip chip_{clock_, scene_};
  ControlTarget target_{lock_, clock_, scene_, chip_};
};

TEST_F(ControlChannelTest, PlaceLiftAndPartialChangeTheContact) {
  EXPECT_EQ(run("place 7 1"), "ok");
  EXPECT_GT(scene_.contact_share(), 0.3);
  EXPECT_EQ(run("lift"), "ok");
  EXPECT_EQ(scene_.contact_share(), 0.0);
  // The last argument limits the covered share, so the result has to stay above zero yet below one
  // half.
  EXPECT_EQ(run("partial 7 1 0.4"), "ok");
  EXPECT_GT(scene_.contact_share(), 0.0);
  EXPECT_LT(scene_.contact_share(), 0.5);
}

TEST_F(ControlChannelTest, MovingAndLiftingTouchesChangeFromFrameToFrame) {
  std::vector<uint16_t> frame(kFramePixels);
  // Rendering is what moves the motion on, so the share has to be read after a render to belong to
  // that frame.
  const auto next_share = [&] {
    scene_.render(1920, 9, frame.data());
    return scene_.contact_share();
  };
  EXPECT_EQ(run("moving 7 1 0.9 0.3"), "ok");
  // The two shares alternate frame by frame: wide, narrow, wide, narrow.
  const double wide = next_share();
  const double narrow = next_share();
  EXPECT_GT(wide, narrow + 0.2);
  EXPECT_EQ(next_share(), wide);
  EXPECT_EQ(next_share(), narrow);

  // Four frames of falling contact: the first is read into previous, the loop checks the other
  // three, and the fifth render finds no finger.
  EXPECT_EQ(run("lifting 7 1 4"), "ok");
  double previous = next_share();
  for (int32_t step = 1; step < 4; ++step) {
    const double share = next_share();
    EXPECT_LT(share, previous) << step;
    EXPECT_GT(share, 0.0) << step;
    previous = share;
  }
  EXPECT_EQ(next_share(), 0.0);
  EXPECT_EQ(next_share(), 0.0);  // lifted for good
  EXPECT_EQ(run("place 7 1"), "ok");
  const double placed = next_share();
  EXPECT_EQ(next_share(), placed);  // a placed finger ends the motion
}

TEST_F(ControlChannelTest, DriftShiftsTheBackgroundAndTimeAdvances) {
  const int32_t before = scene_mean(1920);
  EXPECT_EQ(run("drift 100"), "ok");
  EXPECT_NEAR(scene_mean(1920) - before, 100, 2);
  EXPECT_EQ(run("noise 0"), "ok");
  // The argument is in milliseconds: 250 becomes 250,000,000 ns on a clock that started at zero.
  EXPECT_EQ(run("advance 250"), "ok");
  EXPECT_EQ(clock_.now_ns(), 250'000'000);
  // The chip has not entered a trigger mode, so its comparator is inactive and reports 0.
  EXPECT_EQ(run("trigger"), "ok 0");
}

TEST_F(ControlChannelTest, FaultsReachTheChipAndAreCleared) {
  // The arguments after the kind are command, skip, count and value. This one fails the first 0x74
  // transfer with -9 and is then spent.
  EXPECT_EQ(run("fault transfer 0x74 0 1 -9"), "ok");
  uint8_t tx[4] = {0x74, 0x66, 0x66, 0x66};
  uint8_t rx[4] = {};
  EXPECT_EQ(chip_.transfer(tx, rx, 4, 6'000'000), -9);
  EXPECT_EQ(chip_.transfer(tx, rx, 4, 6'000'000), 0);  // count 1: spent
  // Command -1 matches any command and count -1 never runs out, so the fault lasts until
  // clear-faults.
  EXPECT_EQ(run("fault nack -1 0 -1 0x5A"), "ok");
  uint8_t one = 0x0C;
  uint8_t reply = 0;
  EXPECT_EQ(chip_.transfer(&one, &reply, 1, 4'800'000), 0);
  EXPECT_EQ(reply, 0x5A);
  EXPECT_EQ(run("clear-faults"), "ok");
  EXPECT_EQ(chip_.transfer(&one, &reply, 1, 4'800'000), 0);
  EXPECT_EQ(reply, 0x01);
}

TEST_F(ControlChannelTest, BadRequestsAreRefused) {
  // Covers a missing or unknown kind, a command wider than a byte, a negative skip, values out of
  // range, a missing argument, text in place of a number and a surplus word.
  for (const char* line : {"fault", "fault boom 1 0 1 0", "fault nack 0x100 0 1 0", "fault nack 1 -1 1 0",
                           "noise 201", "noise -1", "moving 7 1 0.5", "moving 7 1 0.5 0.2",
                           "lifting 7 1 0", "lifting 7 1 17", "drift 2001", "drift x", "clear-faults now"}) {
    SCOPED_TRACE(line);
    // Compares just the prefix, so the wording of the message can change freely.
    EXPECT_EQ(run(line).substr(0, 6), "error ");
  }
}

}  // namespace
}  // namespace sim::sensor
