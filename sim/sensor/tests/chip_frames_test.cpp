// Frames of the chip model: background level over gain, the finger's
// contribution and the line stream of a frame read.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "chip_fixture.h"

namespace sim::sensor {
namespace {

using ChipFramesTest = ChipTest;

// Integer division drops the fraction. The frame must not be empty, or the division is by zero.
int32_t mean(const std::vector<uint16_t>& frame) {
  return static_cast<int32_t>(std::accumulate(frame.begin(), frame.end(), int64_t{0}) /
                              static_cast<int64_t>(frame.size()));
}

// Gain calibration looks for the gain whose background mean is 1,920.
TEST_F(ChipFramesTest, FrameMeanFallsWithGainAndCrossesTheTargetOnce) {
  enter_work_mode();
  // Starts above any possible sample, so the first gain passes the falling check and cannot be
  // missed as a starting point.
  int32_t previous = kMaxSample + 1;
  int32_t crossings = 0;
  for (int32_t gain = 0xA0; gain <= 0xFF; ++gain) {
    write_group0(static_cast<uint8_t>(gain));
    std::vector<uint16_t> frame(kFramePixels, 0);
    // 14,336 bytes are enough for a whole frame at any offset: at most 201 filler bytes before 80
    // records of 165 bytes, 13,401 in all.
    ASSERT_EQ(decode_stream(read_stream(14336), &frame).size(), 80u);
    const int32_t frame_mean = mean(frame);
    EXPECT_LT(frame_mean, previous) << std::hex << gain;
    // The first probe of gain calibration sees a background below the target.
    if (gain == 0xE0) {
      EXPECT_LT(frame_mean, 1920);
    }
    // Counts the gain at which the mean first reaches the target from above. The strict fall
    // checked above rules out a second crossing, and the final count also catches a sweep that
    // never gets there.
    if (previous > 1920 && frame_mean <= 1920) {
      ++crossings;
      EXPECT_NEAR(gain, 0xC4, 2);
    }
    previous = frame_mean;
  }
  EXPECT_EQ(crossings, 1);
}

TEST_F(ChipFramesTest, StreamCarriesTheLatchedFrameAtTheCurrentGain) {
  enter_work_mode();
  write_group0(0xC4);
  // Much longer than a frame needs, so the decoder also has to find no false lines in the long
  // filler tail.
  const Bytes stream = read_stream(51200);
  std::vector<uint16_t> frame(kFramePixels, 0);
  const std::vector<int32_t> lines = decode_stream(stream, &frame);
  ASSERT_EQ(lines.size(), 80u);
  for (int32_t line = 0; line < 80; ++line) EXPECT_EQ(lines[line], line);
  EXPECT_NEAR(mean(frame), 1920, 30);

  std::vector<uint16_t> expected(kFramePixels);
  FingerScene same_scene(kSensorSeed);
  // 12345 only has to differ from the chip's own noise seed; sharing kSensorSeed is what keeps the
  // two frames close.
  same_scene.render(1920, 12345, expected.data());
  // Same sensor and level, other noise: close but not identical.
  int32_t differing = 0;
  for (int32_t pixel = 0; pixel < kFramePixels; ++pixel) {
    EXPECT_NEAR(frame[pixel], expected[pixel], 60);
    // Adds 1 for a differing pixel; the count proves that the noise seed really reaches the
    // samples.
    differing += frame[pixel] != expected[pixel];
  }
  EXPECT_GT(differing, kFramePixels / 2);
}

TEST_F(ChipFramesTest, StreamStartVariesAndFillerNeverFormsAHeader) {
  enter_work_mode();
  write_group0(0xC4);
  // Collects where the first header appears in eight reads. Decoding all 80 lines each time also
  // shows that no filler was taken for a header, since a false one would swallow 165 bytes.
  std::vector<size_t> starts;
  for (int32_t read = 0; read < 8; ++read) {
    const Bytes stream = read_stream(14336);
    size_t start = 0;
    while (!(stream[start] == 0x0A && stream[start + 1] == 0xAA)) ++start;
    std::vector<uint16_t> frame(kFramePixels, 0);
    EXPECT_EQ(decode_stream(stream, &frame).size(), 80u) << "read " << read;
    EXPECT_GE(start, 1u);
    EXPECT_LE(start, 201u);
    EXPECT_EQ(stream[start + 3], 0);
    starts.push_back(start);
  }
  // std::unique drops only adjacent duplicates, so the starts must be sorted for the count of
  // distinct values to hold.
  std::sort(starts.begin(), starts.end());
  EXPECT_GT(std::unique(starts.begin(), starts.end()) - starts.begin(), 1);
}

TEST_F(ChipFramesTest, StreamIsCutAtTheTransferSizeAndNeedsALatchedFrame) {
  enter_work_mode();
  Bytes tx(2000, 0x66);
  tx[0] = 0x90;
  std::vector<uint16_t> frame(kFramePixels, 0);
  EXPECT_TRUE(decode_stream(send(tx), &frame).empty());  // nothing latched yet
  const Bytes cut = read_stream(2000);
  const std::vector<int32_t> lines = decode_stream(cut, &frame);
  // Only complete records are decoded. A start at byte 1 leaves 1,999 bytes, or 12 records; a
  // start at 201 leaves 1,799, or 10.
  EXPECT_GE(lines.size(), 10u);
  EXPECT_LE(lines.size(), 12u);
}

TEST_F(ChipFramesTest, FingerLowersTheSamplesItTouches) {
  enter_work_mode();
  write_group0(0xC4);
  std::vector<uint16_t> empty(kFramePixels, 0);
  decode_stream(read_stream(51200), &empty);
  // Affects the next latch, which read_stream() performs before it reads.
  scene_.place(pressed_finger());
  std::vector<uint16_t> touched(kFramePixels, 0);
  decode_stream(read_stream(51200), &touched);
  EXPECT_LT(mean(touched), mean(empty) - 100);
  int32_t lowered = 0;
  // Counts pixels that fell by more than 60, the same margin allowed for noise between two frames
  // above.
  for (int32_t pixel = 0; pixel < kFramePixels; ++pixel) lowered += touched[pixel] + 60 < empty[pixel];
  EXPECT_GT(lowered, kFramePixels / 4);  // ridges, not just an offset
  scene_.lift();
  std::vector<uint16_t> lifted(kFramePixels, 0);
  decode_stream(read_stream(51200), &lifted);
  // Compares means rather than pixels, because the two frames carry different noise.
  EXPECT_NEAR(mean(lifted), mean(empty), 2);
}

}  // namespace
}  // namespace sim::sensor
