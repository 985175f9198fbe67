// The frame-difference test and the stable capture's choice of frame, on
// frames made to measure against a flat background.
#include <gtest/gtest.h>

#include <deque>

#include "detection_fixture.h"

namespace {

// Tests the finger decision at two levels. The first tests pass hand-built frames straight to
// vkp_is_finger, placing pixel counts and differences exactly on and just past its limits. The
// later ones run getCheckStableImage against a simulated chip whose scene hands out queued frames,
// so the result, the frame delivered and the number of frames read can all be checked.
constexpr int32_t kWidth = 80;

// A flat frame at `level` with `edge` pixels lowered by edgeDiff in the
// first quarter of the columns and `inner` pixels lowered by innerDiff in
// the others, row by row.
std::vector<uint16_t> lowered_frame(int32_t height, uint16_t level, int32_t edge, int32_t edgeDiff, int32_t inner,
                                    int32_t innerDiff) {
  std::vector<uint16_t> frame(height * kWidth, level);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < kWidth; ++column) {
      const bool edgeColumn = column < kWidth / 4;
      // The counts are by-value parameters used up as pixels are lowered. At height 80 there is
      // room for 1,600 edge pixels (20 columns) and 4,800 inner ones; any count beyond that is
      // dropped silently.
      int32_t& left = edgeColumn ? edge : inner;
      if (left == 0) continue;
      --left;
      frame[row * kWidth + column] = static_cast<uint16_t>(level - (edgeColumn ? edgeDiff : innerDiff));
    }
  }
  return frame;
}

TEST(VkpIsFingerTest, CountsAgainstTheLimitOfTheHeight) {
  struct Case {
    const char* name;
    int32_t height, edge, edgeDiff, inner, innerDiff, downFlag;
    int32_t expected;
  };
  // The limits are strict: a count equal to the limit is no finger, one more is. In the edge cases
  // 1,600 + 401 = 2,001 passes the limit of 2,000 only if the edge pixels count; at a difference
  // of 192 they don't, and 401 remain.
  const Case cases[] = {
      {"80 up at the limit", 80, 0, 0, 2000, 257, 0, 0},
      {"80 up above it", 80, 0, 0, 2001, 257, 0, DE_FINGER_PRESENT},
      {"80 down at its limit", 80, 0, 0, 2500, 300, 1, 0},
      {"80 down above it", 80, 0, 0, 2501, 300, 1, DE_FINGER_PRESENT},
      {"96 down above its limit", 96, 0, 0, 3001, 300, 1, DE_FINGER_PRESENT},
      {"96 up at its limit", 96, 0, 0, 2500, 300, 0, 0},
      {"edge columns count from 193", 80, 1600, 193, 401, 300, 0, DE_FINGER_PRESENT},
      {"but not at 192", 80, 1600, 192, 401, 300, 0, 0},
      {"inner columns not at 256", 80, 0, 0, 2001, 256, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> background(c.height * kWidth, 1600);
    const std::vector<uint16_t> frame = lowered_frame(c.height, 1600, c.edge, c.edgeDiff, c.inner, c.innerDiff);
    EXPECT_EQ(vkp_is_finger(background.data(), frame.data(), c.height, kWidth, c.downFlag), c.expected);
  }
}

TEST(VkpIsFingerTest, BrighterFrameAndBadArguments) {
  std::vector<int16_t> background(96 * kWidth, 1600);
  std::vector<uint16_t> frame(96 * kWidth, 1600 + 16 * 16);
  // All 6,400 pixels are brighter by 256. The 1,600 edge pixels alone could not pass the limit of
  // 2,500, so inner pixels must count at 256 when brighter, though not when darker. At 240 they no
  // longer do.
  EXPECT_EQ(vkp_is_finger(background.data(), frame.data(), 80, kWidth, 1), DE_FINGER_PRESENT);
  std::fill(frame.begin(), frame.end(), 1600 + 15 * 16);
  EXPECT_EQ(vkp_is_finger(background.data(), frame.data(), 80, kWidth, 1), 0);
  for (int32_t height : {0, 79, 81, -80}) EXPECT_EQ(vkp_is_finger(background.data(), frame.data(), height, kWidth, 1), DE_DETECT_FAIL);
  // The width must be refused before pixels are read: 80 rows of 97 are 7,760 pixels, but the
  // buffers hold 7,680.
  for (int32_t width : {0, -1, 97}) EXPECT_EQ(vkp_is_finger(background.data(), frame.data(), 80, width, 1), DE_DETECT_FAIL);
  EXPECT_EQ(vkp_is_finger(nullptr, frame.data(), 80, kWidth, 1), DE_DETECT_FAIL);
  EXPECT_EQ(vkp_is_finger(background.data(), nullptr, 80, kWidth, 1), DE_DETECT_FAIL);
}

// Frames handed out in order, whatever the gain.
class QueuedScene : public sim::sensor::Scene {
 public:
  void push(std::vector<uint16_t> frame) { frames_.push_back(std::move(frame)); }
  // The last frame stays queued and is repeated if the chip reads further. At least one frame must
  // be pushed before the first read, since front() needs a non-empty queue.
  void render(int32_t, uint64_t, uint16_t* frame) override {
    std::copy(frames_.front().begin(), frames_.front().end(), frame);
    if (frames_.size() > 1) frames_.pop_front();
  }
  double contact_share() const override { return 0; }

 private:
  std::deque<std::vector<uint16_t>> frames_;
};

constexpr int16_t kBackground = 2000;

// `brighter` pixels above the background (2100), the rest at `rest`.
std::vector<uint16_t> cover_frame(int32_t brighter, uint16_t rest) {
  // Every 32 brighter pixels take one point off the cover: 384 give 88, 1,280 give 60 and 1,600
  // give 50.
  std::vector<uint16_t> frame(SENSOR_PIXELS, rest);
  std::fill(frame.begin(), frame.begin() + brighter, 2100);
  return frame;
}

class StableCaptureTest : public DetectionTest {
 protected:
  void SetUp() override {
    DetectionTest::SetUp();
    chip_ = std::make_unique<sim::sensor::SensorChip>(clock_, queued_);
    identify();
    // Must follow the base SetUp, which zeroes g_deviceContext and the background with it.
    std::fill(std::begin(g_deviceContext.state.background), std::end(g_deviceContext.state.background), kBackground);
  }

  QueuedScene queued_;
};

TEST_F(StableCaptureTest, ChoosesByCoverAndDifference) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint16_t>> frames;
    int32_t diffLimit, coverLimit;
    int32_t expected;
    int32_t delivered;  // index into frames, -1 for none
    uint64_t read;
  };
  // Covers 60 and 50 (1,280 and 1,600 brighter pixels) 90 apart on average.
  const auto c60 = cover_frame(1280, 900);
  const auto c50 = cover_frame(1600, 940);
  // Between c60 and c50, 320 pixels differ by 1,200 and 4,800 by 40, which averages 90 over 6,400.
  // That is over the limit of 80, so too fast, but within 120, so the second frame is delivered.
  // In the last case the average is 430.
  const Case cases[] = {
      {"cover 88 at once", {cover_frame(384, 900)}, 80, 75, 0, 0, 1},
      {"shrinking cover, moving", {c60, c50}, 80, 75, DE_TOO_FAST, -1, 2},
      {"shrinking cover, enrolment", {c60, c50}, 120, 93, 0, 1, 2},
      {"growing cover, far apart", {cover_frame(1600, 500), cover_frame(1280, 1000)}, 80, 75, DE_NO_FINGER, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the frame left over from the previous case. Assigning to the member keeps the object
    // the chip was built with.
    queued_ = QueuedScene();
    for (const auto& frame : c.frames) queued_.push(frame);
    // No queued frame contains 7, so an unchanged buffer proves that a failed capture wrote
    // nothing.
    std::vector<uint16_t> out(SENSOR_PIXELS, 7);
    const uint64_t before = chip_->frames_latched();
    EXPECT_EQ(getCheckStableImage(out.data(), 0xC4, c.diffLimit, c.coverLimit), c.expected);
    EXPECT_EQ(chip_->frames_latched() - before, c.read);
    if (c.delivered >= 0) {
      EXPECT_EQ(out, c.frames[c.delivered]);
    } else {
      EXPECT_EQ(out, std::vector<uint16_t>(SENSOR_PIXELS, 7));
    }
  }
}

TEST_F(StableCaptureTest, NullFrameAndSensorFailure) {
  EXPECT_EQ(getCheckStableImage(nullptr, 0xC4, 80, 75), DE_NO_BUFFER);
  EXPECT_EQ(checkFingerDown(nullptr, 0), DE_NO_BUFFER);
  use_chip({.answering = false});
  std::vector<uint16_t> out(SENSOR_PIXELS, 0);
  EXPECT_EQ(getCheckStableImage(out.data(), 0xC4, 80, 75), DE_SENSOR_ERROR);
}

}  // namespace
