// Background learning in its three forms and the changed-pixel test that
// decides whether a frame teaches the flat-field model.
#include <cstdint>
#include <memory>
#include <vector>

#include "frames/frame_background.h"
#include "testing/heap_checked_test.h"

namespace {

// Checks learnBackground and countChangedPixels on synthetic frames that are uniform except for a
// few chosen pixels. The learning tests share the fixture's state and read the stored background
// back from it, while the changed-pixel test passes its own background array and needs no state.
// Table rows sit on both sides of each rounding step and threshold, so a shift of one count fails
// a named case.
class FrameBackgroundTest : public HeapCheckedTest {
 protected:
  // GoogleTest builds a new fixture for each test, but the cases looped over within one test reuse
  // this state, so each call must overwrite what the previous case stored.
  std::unique_ptr<PreProcessState> state_ = std::make_unique<PreProcessState>();
};

TEST_F(FrameBackgroundTest, StoresTheFrameOrItsOffsetFormAroundTheRoundedMean) {
  // Frames of value base with extra counts added to pixel 0, so that
  // Σ = 6400 × base + extra: the mean rounds up from extra = 3200.
  struct Case {
    int32_t base, extra;
    bool invert, offsetMode;
    // Unused when offsetMode is false, since the expected level is then 0.
    int32_t mean;  // expected rounded mean
  };
  const Case cases[] = {
      {1000, 0, false, false, 1000}, {1000, 3199, true, true, 1000}, {1000, 3200, true, true, 1001},
      {1000, 3199, false, true, 1000}, {1000, 3200, false, true, 1001}, {0, 0, true, true, 0},
      {4095, 0, false, true, 4095}, {4095, 0, true, true, 4095},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(c.base));
    frame[0] = static_cast<uint16_t>(c.base + c.extra);
    frame[77] = static_cast<uint16_t>(c.base + 0);
    EXPECT_EQ(learnBackground(frame.data(), state_.get(), c.invert, c.offsetMode), 1);
    // For base 1000, extra 3200 and mean 1001, the inverted level is 3094, so pixel 0 becomes 4200
    // + 3094 = 7294 and the others 4094. Without inversion they become 3199 and -1, which is why
    // the background is signed.
    const int32_t level = !c.offsetMode ? 0 : c.invert ? 4095 - c.mean : -c.mean;
    for (int32_t i : {0, 1, 77, kFramePixels - 1})
      EXPECT_EQ(state_->background[i], static_cast<int16_t>(frame[i] + level))
          << c.base << "+" << c.extra << " invert " << c.invert << " offset " << c.offsetMode << " pixel " << i;
  }
}

TEST_F(FrameBackgroundTest, RawBackgroundKeepsLargeSamplesAsTheirLow16Bits) {
  std::vector<uint16_t> frame(kFramePixels, 40000);
  learnBackground(frame.data(), state_.get(), true, false);
  // 40000 does not fit in int16_t and is expected back as -25536, neither clamped nor shifted by
  // the invert flag.
  EXPECT_EQ(state_->background[5], static_cast<int16_t>(40000 - 65536));
}

TEST_F(FrameBackgroundTest, ChangedPixelsTeachAboveTheThreshold) {
  struct Case {
    const char* name;
    bool invert, offsetMode;
    int32_t backgroundValue;  // every background pixel
    int32_t changedValue;     // frame value of the first `count` pixels
    int32_t restValue;        // frame value of the others
    int32_t count;
    // The answer is a 0 or 1 decision, not the number of changed pixels.
    int32_t expected;
  };
  // Raw rows compare the distance from the background with 100, inverted offset rows look for
  // values below 4085, and plain offset rows for values above 10. The row with background -50 and
  // frame 50 catches an unsigned read, which would see 65486 and count every pixel.
  const Case cases[] = {
      {"raw: 5125 changed by 101 do not teach", true, false, 1000, 1101, 1000, 5125, 0},
      {"raw: 5126 changed by 101 teach", true, false, 1000, 1101, 1000, 5126, 1},
      {"raw: lower by 101 counts too", true, false, 1000, 899, 1000, 5126, 1},
      {"raw: a change of exactly 100 does not count", true, false, 1000, 1100, 900, 6400, 0},
      {"raw: a negative background is signed", false, false, -50, 51, -50 + 100, 5126, 1},
      {"raw: a negative background, 100 away", false, false, -50, 50, 50, 6400, 0},
      {"raw: every pixel far off", false, false, 0, 4095, 4095, 6400, 1},
      {"offset invert: 4084 counts", true, true, 0, 4084, 4085, 5126, 1},
      {"offset invert: 4085 does not", true, true, 0, 4085, 4095, 6400, 0},
      {"offset invert: 5125 covered do not teach", true, true, 0, 0, 4095, 5125, 0},
      {"offset: 11 counts", false, true, 0, 11, 10, 5126, 1},
      {"offset: 10 does not", false, true, 0, 10, 0, 6400, 0},
      {"offset: 5125 covered do not teach", false, true, 0, 4095, 0, 5125, 0},
      {"offset: the background is not read", false, true, 4000, 11, 10, 5126, 1},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> background(kFramePixels, static_cast<int16_t>(c.backgroundValue));
    std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(c.restValue));
    // 7 shares no factor with 6400, so the indices stay distinct and exactly count pixels change,
    // spread over the frame.
    for (int32_t i = 0; i < c.count; ++i) frame[(i * 7) % kFramePixels] = static_cast<uint16_t>(c.changedValue);
    EXPECT_EQ(countChangedPixels(frame.data(), background.data(), c.invert, c.offsetMode), c.expected) << c.name;
  }
}

}  // namespace
