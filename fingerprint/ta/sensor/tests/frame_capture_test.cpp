// Frame reads: the line-stream parser against hand-made streams, the retry of
// readOneFrame, and whole captures from the simulated chip.
#include "sensor/frame_capture.h"

#include <gtest/gtest.h>

#include "sensor_fixture.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"

namespace {

using sim::sensor::FaultKind;
using sim::sensor::StreamBreak;

// Feeds frame reads with streams whose correct outcome is known, first hand-made ones through a
// scripted transfer and then those of the simulated chip. Streams are built from line records at
// chosen offsets, and the scripted transfer hands them to the driver in order. The tests then
// check the return code, the decoded pixels, the log and the transfer size kept in g_sensorChip,
// which a successful read may shrink for the reads that follow.
constexpr int32_t kRecord = 165;

// A stream of `size` bytes of a filler that holds no header, with the line
// records of `lines` written at the given offsets. Pixel p of line l is
// 0x100 * (l % 16) + p, high byte first.
struct Placed {
  int32_t line;
  int32_t offset;
};
// Each record is 4 header bytes, 80 two-byte pixels and one closing zero, 165 bytes in all. A
// record that runs past the end is cut off there; the offset itself must lie within the stream, or
// the unsigned subtraction for the room would wrap.
Bytes make_stream(int32_t size, const std::vector<Placed>& lines, uint8_t filler = 0x55) {
  Bytes stream(size, filler);
  for (const Placed& placed : lines) {
    Bytes record = {0x0A, 0xAA, 0x00, static_cast<uint8_t>(placed.line)};
    for (int32_t pixel = 0; pixel < 80; ++pixel) {
      record.push_back(static_cast<uint8_t>(placed.line % 16));
      record.push_back(static_cast<uint8_t>(pixel));
    }
    record.push_back(0x00);
    const size_t room = std::min(record.size(), stream.size() - placed.offset);
    std::copy(record.begin(), record.begin() + room, stream.begin() + placed.offset);
  }
  return stream;
}

std::vector<Placed> contiguous(int32_t first_offset, int32_t first_line = 0, int32_t last_line = 79) {
  std::vector<Placed> lines;
  for (int32_t line = first_line; line <= last_line; ++line) {
    lines.push_back({line, first_offset + (line - first_line) * kRecord});
  }
  return lines;
}

class FrameCaptureTest : public SensorTest {
 protected:
  void SetUp() override {
    SensorTest::SetUp();
    g_sensorChip.chipId = 0x88;
    g_sensorChip.sensor_transfer_size = 51200;
    // 0xEE marks bytes the parser has not written, which tells an untouched line apart from one
    // decoded as zero.
    raw_.assign(SENSOR_SIZE, 0xEE);
  }
  // The next frame reads answer with these streams, one per 0x90 transfer
  // (the last one repeats); 0xA0 is acknowledged.
  void answer_with(std::vector<Bytes> streams) {
    streams_ = std::move(streams);
    script_ = [this](const Bytes& tx, uint8_t* rx) {
      if (tx.size() == 1) {
        rx[0] = 0x01;
        return 0;
      }
      // The index stops at the last stream while reads_ keeps counting. answer_with does not reset
      // reads_, so a test that installs a second list and wants it from the start has to do so
      // itself. The copy is capped at the transfer length to stay inside the driver's buffer.
      const Bytes& stream = streams_[std::min(reads_++, streams_.size() - 1)];
      std::copy(stream.begin(), stream.begin() + std::min(stream.size(), tx.size()), rx);
      return 0;
    };
  }
  uint16_t raw_pixel(int32_t line, int32_t pixel) const {
    return static_cast<uint16_t>(raw_[line * 160 + 2 * pixel] << 8 | raw_[line * 160 + 2 * pixel + 1]);
  }

  Bytes raw_;
  std::vector<Bytes> streams_;
  size_t reads_ = 0;
};

TEST_F(FrameCaptureTest, StreamTable) {
  struct Case {
    const char* name;
    int32_t transfer_size;
    Bytes stream;
    int32_t result;
    int32_t next_transfer_size;
    const char* log_line;
  };
  Bytes skipped = make_stream(51200, contiguous(4));
  skipped[0] = 0x0A;  // 0x0A 0x0B: skipped one byte at a time
  skipped[1] = 0x0B;
  skipped[2] = 0x0A;
  skipped[3] = 0x0A;
  Bytes out_of_frame = make_stream(51200, contiguous(200));
  out_of_frame[10] = 0x0A;  // a header of line 80 is no header
  out_of_frame[11] = 0xAA;
  out_of_frame[13] = 80;
  const Case cases[] = {
      {"records from offset 0", 51200, make_stream(51200, contiguous(0)), 0, 14336,
       "vextalTA::get image success 13199"},
      {"records after filler", 51200, make_stream(51200, contiguous(1000)), 0, 15360,
       "vextalTA::get image success 14199"},
      {"0x0A 0x0B skipped", 51200, skipped, 0, 14336, "vextalTA::get image success 13203"},
      {"line number 80", 51200, out_of_frame, 0, 15360, "vextalTA::get image success 13399"},
      {"line 79 ends too early", 51200, make_stream(51200, contiguous(2000 - 11 * kRecord, 68)), -1, 51200,
       "vextalTA::+++ pix_count[2164], SENSOR_SIZE[12800] +++\n"},
      {"no header", 51200, Bytes(51200, 0x0A), -1, 51200,
       "vextalTA::pix_count[51036], linenum[0], SENSOR_SIZE[12800]\n"},
      {"line 79 missing", 51200, make_stream(51200, contiguous(0, 0, 78)), -1, 51200,
       "vextalTA::pix_count[51036], linenum[78], SENSOR_SIZE[12800]\n"},
      {"shrunk size is kept", 14336, make_stream(14336, contiguous(0)), 0, 14336,
       "vextalTA::get image success 13199"},
      // Line 79 starting at S - 164 would end exactly at S; it is not taken.
      {"header at S - 164", 13364, make_stream(13364, contiguous(13200 - 79 * kRecord)), -1, 13364,
       "linenum[78]"},
      {"header at S - 165", 13365, make_stream(13365, contiguous(13200 - 79 * kRecord)), 0, 13365,
       "vextalTA::get image success 13364"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_.assign(SENSOR_SIZE, 0xEE);
    g_sensorChip.sensor_transfer_size = c.transfer_size;
    answer_with({c.stream});
    transfers_.clear();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(vextal_read_image(raw_.data()), c.result);
    // The capture is ended and restarted just before the read, so this text holds the current
    // case's lines only. Another capture must be running afterwards, because the next round begins
    // by ending one.
    const std::string text = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
    EXPECT_EQ(g_sensorChip.sensor_transfer_size, c.next_transfer_size);
    // One command and one read even when the result is -1: retrying is left to readOneFrame.
    ASSERT_EQ(transfers_.size(), 2u);
    EXPECT_EQ(transfers_[0].tx, (Bytes{0xA0}));
    Bytes read_command(c.transfer_size, 0x66);
    read_command[0] = 0x90;
    EXPECT_EQ(transfers_[1].tx, read_command);
    if (c.result == 0) {
      EXPECT_EQ(raw_pixel(0, 0), 0x0000);
      EXPECT_EQ(raw_pixel(79, 79), 0x0F4F);
      EXPECT_EQ(raw_pixel(37, 5), 0x0505);
    }
    // Picks out the case without a header by its stream; there the buffer must stay wholly
    // untouched. Other failing cases may have stored some lines before failing.
    if (c.stream == Bytes(51200, 0x0A)) {
      EXPECT_EQ(raw_, Bytes(SENSOR_SIZE, 0xEE));
    }
  }
}

TEST_F(FrameCaptureTest, LinesThatDoNotArriveKeepTheirContent) {
  Bytes stream = make_stream(51200, contiguous(0));
  stream[10 * kRecord + 1] = 0xAB;  // line 10 loses its header
  answer_with({stream});
  EXPECT_EQ(vextal_read_image(raw_.data()), 0);
  EXPECT_EQ(raw_pixel(10, 0), 0xEEEE);
  EXPECT_EQ(raw_pixel(10, 79), 0xEEEE);
  EXPECT_EQ(raw_pixel(11, 3), 0x0B03);
}

TEST_F(FrameCaptureTest, TransferSizeOutOfRangeFailsBeforeAnyTransfer) {
  // 164 is one byte short of a line record and 51201 one byte above the largest size used here.
  // The counters in the log stay at 0 because parsing never starts.
  for (int32_t size : {0, 164, 51201, -1}) {
    g_sensorChip.sensor_transfer_size = size;
    EXPECT_EQ(vextal_read_image(raw_.data()), -1) << size;
  }
  EXPECT_TRUE(transfers_.empty());
  EXPECT_NE(log().find("vextalTA::pix_count[0], linenum[0], SENSOR_SIZE[12800]\n"), std::string::npos);
}

TEST_F(FrameCaptureTest, TransferFailures) {
  script_ = [](const Bytes&, uint8_t*) { return -4; };
  EXPECT_EQ(vextal_read_image(raw_.data()), -4);
  EXPECT_EQ(transfers_.size(), 1u);
  // Acknowledges the one-byte 0xA0 and fails the long read, so the error comes from the second
  // step; both steps hand the transfer's code back unchanged.
  script_ = [](const Bytes& tx, uint8_t* rx) {
    rx[0] = 0x01;
    return tx.size() == 1 ? 0 : -5;
  };
  EXPECT_EQ(vextal_read_image(raw_.data()), -5);
  const std::string text = log();
  EXPECT_NE(text.find("vextalTA::vextal_read_image: retval = -4\n"
                      "vextalTA::vextal_spi_readWrite +++ vkp_error +++ retval = -4\n"),
            std::string::npos);
  EXPECT_NE(text.find("vextalTA::send 0x90 : retval = -5\n"
                      "vextalTA::send 0x90 : vextal_spi_readWrite +++ vkp_error +++ vkp_error = -5, "
                      "sensor_transfer_size = 51200\n"),
            std::string::npos);
}

TEST_F(FrameCaptureTest, ReadOneFrameRetriesOnceAndAlwaysDeliversTheRawFrame) {
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
  answer_with({Bytes(51200, 0x00), make_stream(51200, contiguous(0))});
  EXPECT_EQ(readOneFrame(frame.data()), 0);
  EXPECT_EQ(first_bytes(), (Bytes{0xA0, 0x90, 0xA0, 0x90}));
  EXPECT_EQ(frame[79 * 80 + 79], 0x0F4F);
  EXPECT_EQ(frame[37 * 80 + 5], 0x0505);

  // Both reads fail: the frame of the earlier read is delivered again.
  answer_with({Bytes(51200, 0x00)});
  reads_ = 0;
  std::vector<uint16_t> again(SENSOR_PIXELS, 0);
  // 0x83 reports that both attempts failed, yet the output is still filled, so callers must check
  // the code before using the pixels.
  EXPECT_EQ(readOneFrame(again.data()), 0x83);
  EXPECT_EQ(again, frame);
  EXPECT_EQ(readOneFrameChecked(nullptr), 0x82);
  EXPECT_NE(log().find("vextalTA::readOneFrame spend "), std::string::npos);
}

// Whole captures: the simulated chip at the calibrated gain.
class ChipCaptureTest : public SensorTest {
 protected:
  void SetUp() override {
    SensorTest::SetUp();
    identify();
    // A fatal failure here keeps the test body from running, so no capture is judged at an unset
    // gain.
    ASSERT_EQ(configAGC(0xC4), 0);
  }
};

TEST_F(ChipCaptureTest, FramesOfTheChipArriveWhateverTheStreamOffset) {
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
  for (int32_t read = 0; read < 12; ++read) {
    ASSERT_EQ(readOneFrame(frame.data()), 0) << read;
    EXPECT_NEAR(frameMean(frame.data(), SENSOR_SIZE), 1920, 30);
  }
  // The first read of 51,200 bytes fixed the size for the rest.
  EXPECT_LT(g_sensorChip.sensor_transfer_size, 51200);
  EXPECT_GE(g_sensorChip.sensor_transfer_size, 14336);
  // Twelve latched frames for twelve reads show that none needed the retry, even after the
  // transfer size had shrunk.
  EXPECT_EQ(chip_->frames_latched(), 12u);
}

TEST_F(ChipCaptureTest, GainMovesTheBackgroundAndAFingerLowersIt) {
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
  ASSERT_EQ(configAGC(0xB0), 0);
  ASSERT_EQ(readOneFrame(frame.data()), 0);
  const int32_t low_gain_mean = frameMean(frame.data(), SENSOR_SIZE);
  ASSERT_EQ(configAGC(0xE0), 0);
  ASSERT_EQ(readOneFrame(frame.data()), 0);
  // The scale is inverted: the lower gain value 0xB0 gives a mean above 1920 and the higher 0xE0
  // one below it.
  EXPECT_GT(low_gain_mean, 1920);
  EXPECT_LT(frameMean(frame.data(), SENSOR_SIZE), 1920);

  // Taken at the same 0xE0 gain as the finger frame below, so the difference comes from the finger
  // and not from a gain change.
  std::vector<uint16_t> empty(SENSOR_PIXELS, 0);
  ASSERT_EQ(readOneFrame(empty.data()), 0);
  scene_.place(sim::finger::renderImpression(sim::finger::MasterPrint::generate(7), sim::finger::Touch{}));
  ASSERT_EQ(readOneFrame(frame.data()), 0);
  EXPECT_LT(frameMean(frame.data(), SENSOR_SIZE) + 100, frameMean(empty.data(), SENSOR_SIZE));
  EXPECT_GT(frameAbsDiffMean(frame.data(), empty.data(), SENSOR_SIZE), 80);
}

TEST_F(ChipCaptureTest, BrokenStreamIsRetriedOnce) {
  std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
  chip_->inject({.kind = FaultKind::kBrokenStream, .value = 79, .stream_break = StreamBreak::kDropHeader});
  EXPECT_EQ(readOneFrame(frame.data()), 0);
  EXPECT_EQ(chip_->frames_latched(), 2u);
  // A count of 2 spoils the first read and its retry, which gives 0x83; the faults around it hit
  // one read only, so the retry succeeds.
  chip_->inject({.kind = FaultKind::kBrokenStream,
                 .count = 2,
                 .value = 50,
                 .stream_break = StreamBreak::kEndAfterLine});
  EXPECT_EQ(readOneFrame(frame.data()), 0x83);
  chip_->inject({.kind = FaultKind::kBrokenStream, .value = 79, .stream_break = StreamBreak::kBadLineNumber});
  EXPECT_EQ(readOneFrame(frame.data()), 0);
}

}  // namespace
