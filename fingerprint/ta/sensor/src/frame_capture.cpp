/*
 * Reads one frame from the sensor: a latch command, then a single long transfer whose reply is
 * scanned for line records. Found lines are copied to their place in g_rawFrame, which keeps wire
 * byte order and is swapped into the caller's buffer at the end. The transfer size lives in
 * g_sensorChip, so the chip must be identified before the first read. The static buffers are
 * shared by all reads.
 */
#include "sensor/frame_capture.h"

#include <string.h>

#include "fp_log.h"
#include "fp_platform.h"
#include "sensor/chip_config.h"
#include "sensor/sensor_commands.h"
#include "sensor/spi_transfer.h"

namespace {

constexpr uint8_t kLatchFrameCommand = 0xA0;
constexpr uint8_t kReadFrameCommand = 0x90;
constexpr uint8_t kFiller = 0x66;
constexpr uint8_t kHeader0 = 0x0A;
constexpr uint8_t kHeader1 = 0xAA;
constexpr int32_t kLineBytes = SENSOR_LINE_PIXELS * 2;
constexpr int32_t kHeaderBytes = 4;
constexpr int32_t kRecordBytes = kHeaderBytes + kLineBytes + 1;
// A header at index i is taken only when its whole line lies inside the read.
constexpr int32_t kRecordReach = kHeaderBytes + kLineBytes;
constexpr int32_t kLastLine = SENSOR_LINES - 1;

uint8_t g_frameTx[SENSOR_MAX_TRANSFER_SIZE];
uint8_t g_frameRx[SENSOR_MAX_TRANSFER_SIZE];
uint16_t g_rawFrame[SENSOR_PIXELS];

// Transfer size for every read after the first: the stream's end rounded up
// to the next kilobyte plus one kilobyte of slack for a moving start.
int32_t shrunk_transfer_size(int32_t streamEnd) {
  // A stream ending at byte 13,200 gives (12 + 2) * 1024 = 14,336, which leaves 1,136 spare bytes.
  const int32_t size = ((streamEnd >> 10) + 2) * 1024;
  return size < SENSOR_MAX_TRANSFER_SIZE ? size : SENSOR_MAX_TRANSFER_SIZE;
}

}  // namespace

int32_t configAGC(uint8_t gain) {
  const int64_t start = fp_get_time_ms();
  const int32_t result = vkp_dev_setup(gain);
  FP_LOG("%s agc = 0x%02x, spend %llu ms, ret = %d\n", "configAGC", gain,
         static_cast<unsigned long long>(fp_get_time_ms() - start), result);
  return result;
}

int32_t vextal_read_image(uint8_t* raw) {
  const int32_t size = g_sensorChip.sensor_transfer_size;
  // Before identification the size is still 0, so the read ends here without touching the bus.
  if (size <= kRecordReach || size > SENSOR_MAX_TRANSFER_SIZE) {
    FP_LOG_ALWAYS("pix_count[%d], linenum[%d], SENSOR_SIZE[%d]\n", 0, 0, SENSOR_SIZE);
    return -1;
  }

  uint8_t reply = 0;  // not looked at
  int32_t result = sensor_send_command(kLatchFrameCommand, &reply);
  if (result != 0) {
    FP_LOG_ALWAYS("vextal_read_image: retval = %d\n", result);
    FP_LOG_ALWAYS("vextal_spi_readWrite +++ vkp_error +++ retval = %d\n", result);
    return result;
  }

  g_frameTx[0] = kReadFrameCommand;
  memset(g_frameTx + 1, kFiller, static_cast<size_t>(size - 1));
  result =
      vextal_spi_readWrite(g_frameTx, g_frameRx, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  if (result != 0) {
    FP_LOG_ALWAYS("send 0x90 : retval = %d\n", result);
    FP_LOG_ALWAYS(
        "send 0x90 : vextal_spi_readWrite +++ vkp_error +++ vkp_error = %d, sensor_transfer_size = %d\n",
        result, size);
    return result;
  }

  int32_t lastLine = 0;
  int32_t index = 0;
  // The bound keeps the closing byte inside the read too: with 51,200 bytes the last index tried
  // is 51,035, whose record ends exactly at the buffer's end.
  while (index < size - kRecordReach) {
    const uint8_t* record = g_frameRx + index;
    // A line number outside the frame means this is not a header.
    if (record[0] != kHeader0 || record[1] != kHeader1 || record[3] >= SENSOR_LINES) {
      ++index;
      continue;
    }
    const int32_t line = record[3];
    // The line number picks the destination, so a repeated line overwrites itself. Being below 80,
    // it keeps the copy within raw's 12,800 bytes.
    memcpy(raw + line * kLineBytes, record + kHeaderBytes, kLineBytes);
    lastLine = line;
    if (line == kLastLine) {
      const int32_t streamEnd = index + kRecordReach;
      if (streamEnd < SENSOR_SIZE) {
        FP_LOG_ALWAYS("+++ pix_count[%d], SENSOR_SIZE[%d] +++\n", streamEnd, SENSOR_SIZE);
        return -1;
      }
      if (size == SENSOR_MAX_TRANSFER_SIZE)
        g_sensorChip.sensor_transfer_size = shrunk_transfer_size(streamEnd);
      FP_LOG_ALWAYS("get image success %d", streamEnd);
      return 0;
    }
    // Skipping the whole record keeps pixel bytes that look like a header from being matched.
    index += kRecordBytes;
  }
  FP_LOG_ALWAYS("pix_count[%d], linenum[%d], SENSOR_SIZE[%d]\n", index, lastLine, SENSOR_SIZE);
  return -1;
}

int32_t readOneFrame(uint16_t* frame) {
  const int64_t start = fp_get_time_ms();
  uint8_t* raw = reinterpret_cast<uint8_t*>(g_rawFrame);
  int32_t result = vextal_read_image(raw);
  // The retry writes over the same raw frame, so lines that arrived only in the first read remain.
  if (result != 0) result = vextal_read_image(raw);
  FP_LOG("%s spend %llu ms, ret = %d\n", "readOneFrame",
         static_cast<unsigned long long>(fp_get_time_ms() - start), result);
  swapFrameBytes(frame, g_rawFrame, SENSOR_LINE_PIXELS, SENSOR_LINES);
  return result == 0 ? 0 : DE_SENSOR_ERROR;
}

int32_t readOneFrameChecked(uint16_t* frame) {
  if (frame == nullptr) return DE_NO_BUFFER;
  return readOneFrame(frame);
}
