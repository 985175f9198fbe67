/*
 * Encodes greyscale images as binary PGM or PNG in memory, then writes the finished bytes to a
 * file in one go, with zlib doing the PNG compression and checksums. The writers report failure by
 * returning false. encodePng signals it with an empty vector, which writePng checks before it
 * opens the file.
 */
#include <zlib.h>

#include <cstdio>
#include <memory>

#include "sim/finger/image.h"

namespace sim::finger {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openForWriting(const std::string& path) { return File(std::fopen(path.c_str(), "wb"), &std::fclose); }

bool writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file = openForWriting(path);
  if (!file) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Buffered bytes may fail to reach the disk until the close, so its result counts too. release()
  // keeps the deleter from closing the file a second time.
  return std::fclose(file.release()) == 0;
}

void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Highest byte first: 320 becomes 00 00 01 40.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length field, because the checksum covers the type and data but not the
  // length. An empty chunk still has a checksum over its four type bytes.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  appendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

std::string pgmHeader(int width, int height, int maxValue) {
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxValue) + "\n";
}

}  // namespace

bool writePgm(const std::string& path, const Image8& image) {
  const std::string header = pgmHeader(image.width, image.height, 255);
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
  return writeAll(path, bytes);
}

bool writePgm16(const std::string& path, const std::vector<std::uint16_t>& samples, int width, int height,
                int maxValue) {
  // Surplus samples are ignored, but too few make the call fail before a file is created.
  if (width < 0 || height < 0 || samples.size() < static_cast<std::size_t>(width) * height) return false;
  const std::string header = pgmHeader(width, height, maxValue);
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // High byte first, the PGM order for a maxValue from 256 to 65535.
    bytes.push_back(static_cast<std::uint8_t>(samples[i] >> 8));
    bytes.push_back(static_cast<std::uint8_t>(samples[i]));
  }
  return writeAll(path, bytes);
}

std::vector<std::uint8_t> encodePng(const Image8& image) {
  // Filter type 0 (none) before every row.
  std::vector<std::uint8_t> raw;
  // The extra byte per row holds the filter type.
  raw.reserve(static_cast<std::size_t>(image.width + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width;
    raw.insert(raw.end(), row, row + image.width);
  }
  // compressBound gives the worst-case size. compress2 then overwrites packedSize with the length
  // it used, and the resize below trims the buffer to that.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<std::uint8_t> header;
  appendBigEndian32(header, static_cast<std::uint32_t>(image.width));
  appendBigEndian32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit greyscale, deflate, no interlace

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  return png;
}

bool writePng(const std::string& path, const Image8& image) {
  const std::vector<std::uint8_t> png = encodePng(image);
  return !png.empty() && writeAll(path, png);
}

}  // namespace sim::finger
