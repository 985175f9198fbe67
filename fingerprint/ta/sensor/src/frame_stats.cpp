/*
 * Computes simple figures over sensor frames and converts their byte order. The means look at the
 * low 12 bits of each word, whereas the bad-pixel count compares whole words, so frames must
 * already be swapped from wire order.
 */
#include "sensor/frame_stats.h"

#include "fp_log.h"
#include "sensor/detection_codes.h"

namespace {

constexpr uint16_t kValueMask = 0x0FFF;

}  // namespace

int32_t swapFrameBytes(uint16_t* dst, const uint16_t* src, int32_t width, int32_t height) {
  if (dst == nullptr || src == nullptr) return DE_NO_BUFFER;
  const int32_t count = width * height;
  for (int32_t index = 0; index < count; ++index) {
    const uint16_t word = src[index];
    // 0x3412 becomes 0x1234. Each word is read before it is written, so dst may equal src.
    dst[index] = static_cast<uint16_t>((word >> 8) | (word << 8));
  }
  return 0;
}

uint16_t frameMean(const uint16_t* frame, uint32_t bytes) {
  const uint32_t pixels = bytes / 2;
  if (pixels == 0) return 0;
  uint64_t sum = 0;
  for (uint32_t index = 0; index < pixels; ++index) sum += frame[index] & kValueMask;
  return static_cast<uint16_t>(sum / pixels);
}

int32_t frameAbsDiffMean(const uint16_t* a, const uint16_t* b, int32_t bytes) {
  const int32_t pixels = bytes / 2;
  if (pixels <= 0) return 0;
  int64_t sum = 0;
  for (int32_t index = 0; index < pixels; ++index) {
    // Masking comes first, then signed subtraction: 0x1005 and 0x0007 give 5 - 7 = -2, which adds
    // 2 to the sum.
    const int32_t difference =
        static_cast<int32_t>(a[index] & kValueMask) - static_cast<int32_t>(b[index] & kValueMask);
    sum += difference < 0 ? -difference : difference;
  }
  return static_cast<int32_t>(sum / pixels);
}

int32_t checkBadPixel(const uint16_t* frame) {
  if (frame == nullptr) return -1;
  int32_t white = 0;
  int32_t black = 0;
  for (int32_t index = 0; index < SENSOR_PIXELS; ++index) {
    if (frame[index] >= BAD_PIXEL_WHITE) ++white;
    if (frame[index] <= BAD_PIXEL_BLACK) ++black;
  }
  FP_LOG("checkBadPixel WhiteBadNum = [%d], BlackBadNum = [%d]\n", white, black);
  const int32_t bad = white + black;
  // Exactly 500 bad pixels still return 0; 300 white and 201 black return 501.
  return bad > BAD_PIXEL_LIMIT ? bad : 0;
}
