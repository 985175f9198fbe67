// Byte order and statistics of frames.
#include "sensor/frame_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Frame = std::vector<uint16_t>;

// Checks the frame helpers on small arrays with hand-computed results: swapping bytes, averaging,
// comparing two frames and counting extreme pixels. The means take their size in bytes and use the
// low 12 bits of each word, while the swap exchanges whole 16-bit words.
TEST(FrameStatsTest, SwapExchangesTheBytesOfEveryWord) {
  const Frame src = {0x1234, 0x0FA0, 0x00FF};
  Frame dst(3, 0);
  EXPECT_EQ(swapFrameBytes(dst.data(), src.data(), 3, 1), 0);
  EXPECT_EQ(dst, (Frame{0x3412, 0xA00F, 0xFF00}));
  EXPECT_EQ(swapFrameBytes(nullptr, src.data(), 3, 1), 0x82);
  EXPECT_EQ(swapFrameBytes(dst.data(), nullptr, 3, 1), 0x82);
}

TEST(FrameStatsTest, MeanUsesThe12BitValues) {
  EXPECT_EQ(frameMean(Frame(SENSOR_PIXELS, 0xF123).data(), SENSOR_SIZE), 0x123);
  const Frame mixed = {10, 11, 0x0FFF, 3};
  EXPECT_EQ(frameMean(mixed.data(), 4), 10);                    // two pixels: 21 / 2
  // Seven bytes hold three whole pixels and the odd byte is ignored: 4116 / 3 = 1372.
  EXPECT_EQ(frameMean(mixed.data(), 7), (10 + 11 + 4095) / 3);  // three pixels
  EXPECT_EQ(frameMean(mixed.data(), 1), 0);                     // no pixel
}

TEST(FrameStatsTest, AbsDiffMeanTruncates) {
  // The 0x1000 bit is masked off, leaving |200 - 190| = 10; the first pair gives 3 although b is
  // larger.
  const Frame a = {100, 0x1000 | 200, 4095, 0};
  const Frame b = {103, 190, 0, 0};
  EXPECT_EQ(frameAbsDiffMean(a.data(), b.data(), 8), (3 + 10 + 4095) / 4);
  EXPECT_EQ(frameAbsDiffMean(a.data(), b.data(), 4), 6);  // (3 + 10) / 2
  EXPECT_EQ(frameAbsDiffMean(a.data(), b.data(), 0), 0);
  EXPECT_EQ(frameAbsDiffMean(a.data(), b.data(), 1), 0);
}

TEST(FrameStatsTest, BadPixelCountAboveFiveHundred) {
  struct Case {
    int32_t white;
    uint16_t white_value;
    int32_t black;
    uint16_t black_value;
    int32_t result;
  };
  // Values from 0x0FD0 up and from 0x00A0 down count together. 300 + 201 = 501 is returned as is,
  // but exactly 500 gives 0.
  const Case cases[] = {
      {300, 0x0FFF, 201, 0x0050, 501}, {300, 0x0FFF, 200, 0x0050, 0}, {501, 0x0FD0, 0, 0, 501},
      {501, 0x0FCF, 0, 0, 0},          {0, 0, 501, 0x00A0, 501},      {0, 0, 501, 0x00A1, 0},
  };
  for (const Case& c : cases) {
    // 0x0800 lies between both limits, so only the two filled ends can count.
    Frame frame(SENSOR_PIXELS, 0x0800);
    std::fill(frame.begin(), frame.begin() + c.white, c.white_value);
    std::fill(frame.end() - c.black, frame.end(), c.black_value);
    EXPECT_EQ(checkBadPixel(frame.data()), c.result) << c.white << " " << c.black;
  }
  EXPECT_EQ(checkBadPixel(nullptr), -1);
}

}  // namespace
