// BMP writer of the debug image dump.
#include <string.h>

#include "fp_debug_image.h"
#include "fp_log.h"
#include "fp_storage_file.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kPixelsAt = kFileHeaderBytes + kInfoHeaderBytes + 4 * kPaletteEntries;  // 1,078
// Largest positive signed 32-bit value; it also guarantees that the cast of fileBytes to uint32_t
// in SaveImage loses nothing.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// Low byte first whatever the host's byte order: 1,078 (0x436) becomes 36 04 00 00.
void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Headers and palette of a width × height image whose file has fileBytes.
void buildHeader(uint8_t* header, uint32_t width, uint32_t height, uint32_t fileBytes) {
  // The fields not set below, such as compression, and the fourth byte of each palette entry rely
  // on this zeroing.
  memset(header, 0, kPixelsAt);
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, fileBytes);
  put32(header + 10, kPixelsAt);
  put32(header + 14, kInfoHeaderBytes);
  put32(header + 18, width);
  put32(header + 22, height);  // positive: rows stored bottom-up
  put16(header + 26, 1);
  put16(header + 28, 8);
  uint8_t* palette = header + kFileHeaderBytes + kInfoHeaderBytes;
  for (uint32_t i = 0; i < kPaletteEntries; ++i) palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
}

}  // namespace

extern "C" int SaveImage(const char* path, const uint8_t* pixels, int32_t height, int32_t width) {
  FP_LOG("SaveImage path = %s\n", path);
  if (pixels == nullptr || width <= 0 || height <= 0) return -1;
  // Rounds the row up to a multiple of 4: width 10 gives 13 & ~3 = 12, width 80 stays 80.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3u) & ~3u;
  // Computed in 64 bits so that a large image cannot wrap past the limit check. A 10 x 3 image
  // gives 1,078 + 3 * 12 = 1,114. The check comes before the open, so a refused image creates no
  // file.
  const uint64_t fileBytes = kPixelsAt + static_cast<uint64_t>(rowBytes) * static_cast<uint32_t>(height);
  if (fileBytes > kMaxFileBytes) return -1;
  int fd = vkp_file_open(path);
  if (fd == 0) return -1;
  FP_LOG("SaveImage %d, fd = %d\n", __LINE__, fd);

  uint8_t header[kPixelsAt];
  buildHeader(header, static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(fileBytes));
  bool written = vkp_file_write(fd, header, kPixelsAt) >= 0;
  FP_LOG("SaveImage %d\n", __LINE__);
  static const uint8_t kFill[3] = {0, 0, 0};
  const int fill = static_cast<int>(rowBytes - static_cast<uint32_t>(width));
  // Starts with the last row because the positive height in the header means bottom-up storage;
  // the first failed write ends the loop through written.
  for (int32_t row = height - 1; written && row >= 0; --row) {
    // Rows lie unpadded in memory, so the source offset steps by width, not rowBytes. The padding
    // write is skipped when there is nothing to fill.
    written = vkp_file_write(fd, pixels + static_cast<uint64_t>(row) * static_cast<uint32_t>(width), width) >= 0 &&
              (fill == 0 || vkp_file_write(fd, kFill, fill) >= 0);
  }
  // Reached after a failed write too, so the file is closed before the result is decided.
  vkp_file_close();
  if (!written) return -1;
  FP_LOG("SaveImage %d\n", __LINE__);
  return 0;
}

extern "C" int saveFrameImage(const char* path, const void* frame, int32_t height, int32_t width,
                              int32_t bitsPerPixel) {
  // The product is taken in 64 bits so it cannot overflow, and the limit is what keeps the
  // conversion below inside its fixed stack buffer. It applies to 8-bit frames as well.
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > FP_DEBUG_IMAGE_MAX_PIXELS) return -1;
  if (bitsPerPixel == 8) return SaveImage(path, static_cast<const uint8_t*>(frame), height, width);
  if (bitsPerPixel != 12 || frame == nullptr) return -1;
  const uint8_t* samples = static_cast<const uint8_t*>(frame);
  const int32_t pixels = width * height;
  uint8_t image[FP_DEBUG_IMAGE_MAX_PIXELS];
  for (int32_t i = 0; i < pixels; ++i) {
    // The top 8 of the sample's 12 bits.
    image[i] = static_cast<uint8_t>((samples[2 * i] >> 4) | (samples[2 * i + 1] << 4));
  }
  return SaveImage(path, image, height, width);
}
