// Frame capture: gain programming, the frame-read command and the parsing of
// the sensor's line stream into an 80 x 80 frame.
//
// The sensor answers the read with any number of bytes, then for each line a
// record of 165 bytes: 0x0A 0xAA, an unused byte, the line number and 80
// pixels high byte first (one unused byte closes the record).
#ifndef FINGERPRINT_TA_SENSOR_FRAME_CAPTURE_H_
#define FINGERPRINT_TA_SENSOR_FRAME_CAPTURE_H_

#include <stdint.h>

#include "sensor/detection_codes.h"
#include "sensor/frame_stats.h"

#ifdef __cplusplus
extern "C" {
#endif

// Programs the base configuration with gain (vkp_dev_setup) and returns its
// result.
int32_t configAGC(uint8_t gain);

// One frame read into raw (SENSOR_SIZE bytes, wire byte order). Lines that do
// not arrive keep raw's earlier content. The first successful read after chip
// identification shrinks the transfer size to what the stream needs. Returns
// 0; -1 when the transfer size is out of range (more than 164 and at most
// 51,200 are accepted), line 79 never arrives or ends too early; or a failed
// transfer's result.
int32_t vextal_read_image(uint8_t* raw);

// Reads a frame (one retry) and delivers the process-wide raw frame
// byte-swapped into frame (SENSOR_PIXELS words, the caller's), also after a
// failed read. Returns 0, or 0x83 when both reads failed.
int32_t readOneFrame(uint16_t* frame);

// Returns 0x82 for a null frame, else readOneFrame(frame).
int32_t readOneFrameChecked(uint16_t* frame);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_SENSOR_FRAME_CAPTURE_H_
