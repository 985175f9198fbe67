// Plain 8-bit grey images and the files that let a person look at them.
//
// Pixels are row-major, `width` per row, 0 black .. 255 white. The writers
// report failure with `false` and may leave a partial file behind.
#ifndef SIM_FINGER_IMAGE_H_
#define SIM_FINGER_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace sim::finger {

struct Image8 {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width × height

  Image8() = default;
  Image8(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Binary PGM ("P5", maxval 255). Returns false when the file cannot be written.
bool writePgm(const std::string& path, const Image8& image);

// 16-bit binary PGM (maxval `maxValue`, big-endian samples), for raw sensor
// frames of `width` × `height` samples. Returns false when the file cannot be
// written or `samples` holds fewer than width × height values.
bool writePgm16(const std::string& path, const std::vector<std::uint16_t>& samples, int width,
                int height, int maxValue);

// 8-bit greyscale PNG (zlib-compressed). Returns false when the file cannot be
// written or compression fails.
bool writePng(const std::string& path, const Image8& image);

// The encoded PNG bytes of `image`; empty on a compression failure.
std::vector<std::uint8_t> encodePng(const Image8& image);

}  // namespace sim::finger

#endif  // SIM_FINGER_IMAGE_H_
