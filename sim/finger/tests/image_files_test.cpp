/*
 * Checks the image writers by reading their output back independently. PNG bytes are walked chunk
 * by chunk and inflated with zlib, PGM files are compared byte for byte with the expected text and
 * samples, and failed writes must return false. Small gradients serve as pictures, and files go to
 * the test framework's temporary directory.
 */
#include "sim/finger/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace sim::finger {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, so the comparison in the caller fails.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "/sim_finger_" + name;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

Image8 gradient(int width, int height) {
  Image8 image(width, height);
  for (int y = 0; y < height; ++y) {
    // Values differ along both axes, so swapped or shifted rows show up; the 13 × 5 picture peaks
    // at 96 and does not wrap.
    for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<std::uint8_t>(x * 7 + y * 3);
  }
  return image;
}

TEST(ImageFiles, PngDecodesBackToThePixels) {
  const Image8 image = gradient(13, 5);
  const std::vector<std::uint8_t> png = encodePng(image);
  // The signature takes 8 bytes, IHDR 12 of framing plus 13 of body, and IDAT and IEND 12 of
  // framing each; the excess is compressed data.
  ASSERT_GT(png.size(), 8u + 25 + 12 + 12);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_TRUE(std::equal(signature, signature + 8, png.begin()));

  // Walk the chunks, checking each CRC; collect the header and the data.
  std::size_t at = 8;
  std::vector<std::uint8_t> header, data;
  std::string types;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = bigEndian32(&png[at]);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    const std::uint8_t* body = &png[at + 8];
    // The CRC covers type and body but not the length field, hence the start at + 4 and the 4
    // extra bytes.
    EXPECT_EQ(bigEndian32(body + length), crc32(0, &png[at + 4], length + 4)) << type;
    if (type == "IHDR") header.assign(body, body + length);
    if (type == "IDAT") data.insert(data.end(), body, body + length);
    types += type + " ";
    // The length field counts the body alone; length, type and CRC add 12 bytes.
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, "IHDR IDAT IEND ");
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(bigEndian32(&header[0]), 13u);
  EXPECT_EQ(bigEndian32(&header[4]), 5u);
  EXPECT_EQ(header[8], 8);  // bit depth
  EXPECT_EQ(header[9], 0);  // greyscale

  // Each of the 5 rows holds a filter byte and 13 pixels.
  std::vector<std::uint8_t> raw(5 * 14);
  // uncompress takes the buffer's capacity from rawSize and writes the real size back.
  uLongf rawSize = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawSize, data.data(), data.size()), Z_OK);
  ASSERT_EQ(rawSize, raw.size());
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(raw[y * 14], 0);  // no filter
    for (int x = 0; x < 13; ++x) EXPECT_EQ(raw[y * 14 + 1 + x], image.at(x, y));
  }
}

TEST(ImageFiles, PgmFilesHoldHeaderAndSamples) {
  const Image8 image = gradient(4, 2);
  const std::string path8 = tempPath("eight.pgm");
  ASSERT_TRUE(writePgm(path8, image));
  const std::string expected8 = "P5\n4 2\n255\n" + std::string(image.pixels.begin(), image.pixels.end());
  EXPECT_EQ(readFile(path8), expected8);

  const std::string path16 = tempPath("sixteen.pgm");
  ASSERT_TRUE(writePgm16(path16, {0x0123, 0x0fff, 0, 7}, 2, 2, 4095));
  // The explicit length 20, 12 of header and 8 of samples, is needed because the samples contain
  // zero bytes. They are stored high byte first.
  EXPECT_EQ(readFile(path16), std::string("P5\n2 2\n4095\n\x01\x23\x0f\xff\x00\x00\x00\x07", 20));
  std::remove(path8.c_str());
  std::remove(path16.c_str());
}

TEST(ImageFiles, WritersReportFailure) {
  const std::string nowhere = tempPath("missing-directory/x");
  EXPECT_FALSE(writePgm(nowhere + ".pgm", gradient(2, 2)));
  EXPECT_FALSE(writePng(nowhere + ".png", gradient(2, 2)));
  EXPECT_FALSE(writePgm16(nowhere + ".pgm", {1, 2, 3, 4}, 2, 2, 4095));
  // Three samples cannot fill 2 × 2 pixels, so the writer must refuse them although the path is
  // usable.
  EXPECT_FALSE(writePgm16(tempPath("short.pgm"), {1, 2, 3}, 2, 2, 4095));
}

}  // namespace
}  // namespace sim::finger
