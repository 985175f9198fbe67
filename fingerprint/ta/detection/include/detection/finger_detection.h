// Finger detection and stable capture with the calibrated gain.
//
// Combines the algorithm library's detectors with a frame-difference test of
// its own, grades quality, tracks whether trigger interrupts were genuine and
// walks the finger-down threshold while the background converges. Frames
// are the caller's 80 x 80 frames of 12-bit samples. Debug frames are saved
// (never changing a result) while saveImgFlag is set.
#ifndef FINGERPRINT_TA_DETECTION_FINGER_DETECTION_H_
#define FINGERPRINT_TA_DETECTION_FINGER_DETECTION_H_

#include <stdint.h>

#include "alg_api.h"
#include "detection/calibration.h"

#define FP_DEBUG_ROOT "/data/system/vextal"
#define FP_SAVE_COUNT_LIMIT 9999   // detection frames are saved while the count is at most this
#define FP_DETECT_SAVE_SLOTS 20    // quality dumps cycle through 000 .. 019

// Detection state that lives as long as the application.
struct FpDetectionState {
  uint32_t imgSaveCount;     // detection frames saved
  int32_t detectSaveCount;   // quality-check frames saved, 0 .. 19
  int32_t triggerDel;        // consecutive quiet detections while calibrating
  int32_t misreportCount;    // consecutive spurious interrupts within 300 ms of a configuration
  uint8_t bgCheckPending;    // 1: the next finger-up check grades the background
};

extern struct FpDetectionState g_detection;

// Frame-difference test against background (16-bit signed samples). Returns
// 0x87 finger, 0 none, 0x81 for a null pointer, a height other than 80 or 96
// or a width outside 1 .. 96 (checked before anything is read).
int32_t vkp_is_finger(const int16_t* background, const uint16_t* frame, int32_t height, int32_t width,
                      int32_t downFlag);

// Preprocesses and grades frame; logs a background that needs renewal.
void checkBgQuality(uint16_t* frame);

// Takes the context's background as the preprocessing background; calType
// and preMode become 1, and the threshold walk restarts (triggerDel and
// misreportCount 0).
void loadCalibrationParameter(struct FpDeviceContext* context);

// 0x80 when the finger has been lifted, 0 while it is present.
int32_t checkFingerUp(uint16_t* frame);

// Captures up to three frames and delivers a stable one into out. Returns 0
// (delivered), 0x80 (too different, nothing delivered), 0x82, 0x83 or 0x93
// (finger moving; nothing delivered).
int32_t getCheckStableImage(uint16_t* out, uint8_t gain, int32_t diffLimit, int32_t coverLimit);

// Capture, finger test and quality grade: 0, 0x80, 0x81, 0x86, 0x87, 0x88
// or a capture code.
int32_t checkFingerDownQuality(uint16_t* frame);

// Capture and finger-down decision with trigger tracking: 0 (finger down,
// frame delivered), 0x80, or a capture code.
int32_t checkFingerDown(uint16_t* frame, int32_t isEnroll);

// The descriptor of the enhanced image the application grades and extracts
// features from: enhancedNorm while learnCount is 10 or less, else enhanced.
FpImage detection_enhanced_image(struct FpDeviceContext* context);

#endif  // FINGERPRINT_TA_DETECTION_FINGER_DETECTION_H_
