// Statistics and byte order of 80 x 80 sensor frames (12-bit values in
// 16-bit little-endian words).
#ifndef FINGERPRINT_TA_SENSOR_FRAME_STATS_H_
#define FINGERPRINT_TA_SENSOR_FRAME_STATS_H_

#include <stdint.h>

#include "frame_geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SENSOR_LINES kFrameHeight
#define SENSOR_LINE_PIXELS kFrameWidth
#define SENSOR_PIXELS kFramePixels
#define SENSOR_SIZE (SENSOR_PIXELS * 2)
#define BAD_PIXEL_WHITE 0xFD0
#define BAD_PIXEL_BLACK 0xA0
#define BAD_PIXEL_LIMIT 500

// Copies width x height words from src to dst exchanging the two bytes of
// each. Returns 0, or 0x82 (nothing copied) when either pointer is null.
int32_t swapFrameBytes(uint16_t* dst, const uint16_t* src, int32_t width, int32_t height);

// Returns the mean of the 12-bit values of the first bytes / 2 pixels
// (truncated), or 0 when there are none.
uint16_t frameMean(const uint16_t* frame, uint32_t bytes);

// Returns the mean absolute difference of the 12-bit values of the first
// bytes / 2 pixels of a and b (truncated), or 0 when there are none.
int32_t frameAbsDiffMean(const uint16_t* a, const uint16_t* b, int32_t bytes);

// Counts white (0xFD0 or more) and black (0xA0 or less) pixels over the whole
// frame. Returns their sum when it is above 500, else 0; -1 for a null frame.
int32_t checkBadPixel(const uint16_t* frame);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_FRAME_STATS_H_
