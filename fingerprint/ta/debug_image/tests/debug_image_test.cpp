// Debug images written through secure storage and read back by an ordinary
// BMP reader (Python's standard library): header fields, palette, row order,
// padding and pixels.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fp_debug_image.h"
#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/storage_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own temporary runtime directory and helpers that compare a stored file with
// what an independent reader makes of it. Tests go through the real storage calls, so leaked
// handles and partial files become visible.
class DebugImageTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vextal-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
    ASSERT_EQ(trusty_storage_host_use_memory(0), 0);
  }
  // Faults are cleared first so that an injected one cannot reach the next test. The two counts
  // make any test fail that leaves a session or file open, including those that force an error.
  void TearDown() override {
    trusty_storage_host_clear_faults();
    EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
    EXPECT_EQ(trusty_storage_host_open_files(), 0u);
    std::filesystem::remove_all(runtime_);
  }

  static Bytes Stored(const char* path) {
    // The call without a buffer only asks for the size. A missing file gives -1 and so ends up as
    // empty content, which is why tests for absence call the peek function directly.
    int64_t size = trusty_storage_host_peek(path, nullptr, 0);
    Bytes content(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0) trusty_storage_host_peek(path, content.data(), content.size());
    return content;
  }

  // What the reader prints for the stored file (the first line is its width
  // and height), or its error message.
  std::string ReadBack(const char* path) {
    const std::string copy = runtime_ + "/copy.bmp";
    Bytes content = Stored(path);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // copy before the reader opens it.
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    // Standard error is merged into the output so that a refusal's message can be checked by a
    // test.
    std::string command = std::string(BMP_READER) + " " + copy + " 2>&1";
    FILE* reader = popen(command.c_str(), "r");
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), reader)) > 0) output.append(chunk, n);
    int status = pclose(reader);
    return status == 0 ? output : "reader failed: " + output;
  }

  // Builds the text the reader should print: width and height, then one line per row, top row
  // first, with two lowercase hex digits per pixel. A file stored in the wrong row order therefore
  // fails the comparison.
  static std::string Expected(int32_t width, int32_t height, const Bytes& pixels) {
    std::string text = std::to_string(width) + " " + std::to_string(height) + "\n";
    static const char kHex[] = "0123456789abcdef";
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t p = pixels[static_cast<size_t>(y * width + x)];
        text += kHex[p >> 4];
        text += kHex[p & 15];
      }
      text += "\n";
    }
    return text;
  }

  std::string runtime_;
};

TEST_F(DebugImageTest, AnEightyByEightyFrameOpensInAnOrdinaryReader) {
  const char path[] = "/data/system/vextal/isfingerdown/00001.bmp";
  std::vector<uint16_t> frame(6400);
  Bytes top8(6400);
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      // Mixes x, y and their product so that swapped axes or shifted rows change the picture; the
      // mask keeps 12 bits.
      uint16_t sample = static_cast<uint16_t>((x * 51 + y * 211 + x * y) & 0xFFF);
      frame[static_cast<size_t>(y * 80 + x)] = sample;  // little-endian in memory on the hosts we build for
      top8[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>(sample >> 4);
    }
  }
  ASSERT_EQ(saveFrameImage(path, frame.data(), 80, 80, 12), 0);
  const Bytes file = Stored(path);
  // 1,078 + 80 * 80 = 7,478; a width of 80 needs no padding.
  ASSERT_EQ(file.size(), 7478u);
  EXPECT_EQ(Bytes(file.begin() + 1078, file.begin() + 1158), Bytes(top8.end() - 80, top8.end()));  // last line first
  EXPECT_EQ(ReadBack(path), Expected(80, 80, top8));
}

TEST_F(DebugImageTest, TwelveBitSamplesKeepTheirTopEightBits) {
  const uint8_t samples[] = {0xBC, 0x0A, 0xFF, 0x0F, 0x0F, 0x00};  // 0x0ABC, 0x0FFF, 0x000F
  ASSERT_EQ(saveFrameImage("/d/bits.bmp", samples, 1, 3, 12), 0);
  // 0x0ABC becomes ab, 0x0FFF becomes ff, and 0x000F loses all its set bits and becomes 00.
  EXPECT_EQ(ReadBack("/d/bits.bmp"), "3 1\nabff00\n");
  EXPECT_EQ(Stored("/d/bits.bmp").size(), 1078u + 4u);
}

TEST_F(DebugImageTest, RowsArePaddedWithZerosToAMultipleOfFour) {
  Bytes pixels(30);
  // Runs from 1 to 204 without wrapping, so no pixel is zero and none can be mistaken for padding.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(7 * i + 1);
  ASSERT_EQ(saveFrameImage("/d/Register-001.bmp", pixels.data(), 3, 10, 8), 0);
  // Rows of 10 are padded to 12: 1,078 + 3 * 12 = 1,114.
  EXPECT_EQ(Stored("/d/Register-001.bmp").size(), 1114u);
  EXPECT_EQ(ReadBack("/d/Register-001.bmp"), Expected(10, 3, pixels));
  ASSERT_EQ(SaveImage("/d/direct.bmp", pixels.data(), 3, 10), 0);
  EXPECT_EQ(Stored("/d/direct.bmp"), Stored("/d/Register-001.bmp"));

  // The reader does check: a padding byte that is not zero is refused.
  ASSERT_EQ(trusty_storage_host_flip_byte("/d/direct.bmp", 1078 + 11, 0x01), 0);
  // Each stored row has its padding at offsets 10 and 11, so the flipped byte is the last one of
  // the first stored row. Searching backwards from position 0 tests for a prefix.
  EXPECT_EQ(ReadBack("/d/direct.bmp").rfind("reader failed: padding", 0), 0u);
}

TEST_F(DebugImageTest, RefusedImagesWriteNothing) {
  Bytes pixels(2 * 129 * 128, 0);  // room for the largest 12-bit frame asked for
  const struct {
    // The last two sizes have 16,512 pixels, 128 above the limit, and show that it holds for both
    // sample formats.
    int32_t height, width, bits;
  } cases[] = {{80, 80, 16}, {80, 80, 0}, {0, 80, 8}, {80, -1, 12}, {128, 129, 12}, {129, 128, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << "x" << c.width << "@" << c.bits);
    EXPECT_EQ(saveFrameImage("/d/x.bmp", pixels.data(), c.height, c.width, c.bits), -1);
    // The size -1 means that no file exists, so the refusal came before the open.
    EXPECT_EQ(trusty_storage_host_peek("/d/x.bmp", nullptr, 0), -1);
  }
  EXPECT_EQ(saveFrameImage("/d/x.bmp", nullptr, 8, 8, 12), -1);
  EXPECT_EQ(SaveImage("/d/x.bmp", nullptr, 8, 8), -1);
  EXPECT_EQ(SaveImage("/d/x.bmp", pixels.data(), 0, 8), -1);
  EXPECT_EQ(trusty_storage_host_peek("/d/x.bmp", nullptr, 0), -1);
  // 128 * 128 is exactly the limit, which is inclusive.
  EXPECT_EQ(saveFrameImage("/d/max.bmp", pixels.data(), 128, 128, 12), 0);
}

TEST_F(DebugImageTest, AFailedOpenOrWriteAnswersMinusOneAndStops) {
  Bytes pixels(6400, 0x55);
  // Hits one open only; the next SaveImage opens its file normally and fails later, in a write.
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_OPEN_FILE, 0, 1, ERR_IO);
  EXPECT_EQ(SaveImage("/d/a.bmp", pixels.data(), 80, 80), -1);
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_WRITE, 3, UINT32_MAX, ERR_IO);  // header and two rows
  EXPECT_EQ(SaveImage("/d/b.bmp", pixels.data(), 80, 80), -1);
  // A row of 80 takes a single write, so the three writes let through are the header and two rows:
  // 1,078 + 2 * 80 bytes remain in the file.
  EXPECT_EQ(Stored("/d/b.bmp").size(), 1078u + 160u);
}

}  // namespace
