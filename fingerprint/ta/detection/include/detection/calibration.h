// Gain and interrupt calibration of the sensor, and the trigger-mode control
// that finger detection and the sensor commands build on.
//
// Calibration runs with no finger on the sensor: it bisects the gain register
// for a background mean of 1,920, captures a stable background and searches
// the highest finger-trigger threshold that stays quiet. Single-threaded: all
// state is process-wide and touched by one request at a time.
#ifndef FINGERPRINT_TA_DETECTION_CALIBRATION_H_
#define FINGERPRINT_TA_DETECTION_CALIBRATION_H_

#include <stdint.h>

#include "preprocess_state.h"
#include "sensor/frame_stats.h"

#define CALIB_CHIP_ID 0x88
#define CALIB_TARGET_MEAN 1920     // background mean the gain is searched for
#define TRIGGER_MAX 0xFD           // least sensitive threshold; also "not found"
#define TRIGGER_DOWN_MARGIN 0x20   // finger-down threshold above the quiet edge
#define TRIGGER_UP_MARGIN 7        // finger-up threshold below it

// The calibration results; written whole at the end of a calibration, the
// thresholds later updated in place by detection.
struct CalibrationParameter {
  uint16_t chipId;
  uint8_t interruptVal;    // quiet edge found by the search; 0 when none
  uint8_t triggerVal;      // current finger-down threshold
  uint8_t triggerValInit;  // finger-down threshold as calibrated (trigger mode 1)
  uint8_t upTriggerVal;    // finger-up threshold
  uint8_t gWgAgc;          // calibrated gain register value
  uint16_t bgMeanVal;      // mean of the background captured with gWgAgc
};

// The device context: the preprocessing state of the algorithm library and
// the calibrated background. The state must be zero before first use; the
// zero-initialised process-wide instance g_deviceContext is.
struct FpDeviceContext {
  int32_t calType;  // 1 once the background has been preprocessed
  int32_t preMode;  // mode word of preProcess / isFingerDown / isFingerUp
  PreProcessState state;
  uint16_t background[SENSOR_PIXELS];
};

// A point in time that may not have happened: replaces the clock values 0
// ("never") so that any clock, including one at 0, gives the same results.
struct FpTimeMark {
  int32_t set;
  int64_t ms;
};

// Interrupt tracking between trigger configurations and detections.
struct FpInterruptState {
  int32_t InterruptOK;    // 1: detection confirmed triggerVal (used over interruptVal)
  int32_t triggerBacked;  // 1: triggerVal was raised by 3 once
  struct FpTimeMark irqBuildTime;  // last trigger configuration without check
  int32_t lastIrqMode;    // argument of the last configIrqMode, check requests negative
  int32_t upCalibBits;    // bit 0: finger-up trigger fired this calibration, bit 1: it did not
  uint8_t lastCoarseVal;  // first quiet coarse threshold of the last search that had one
};

extern struct CalibrationParameter g_calibration;
extern struct FpDeviceContext g_deviceContext;
extern struct FpInterruptState g_irq;

// InitDevice; a negative result is logged and returned.
int32_t initSensor(struct FpDeviceContext* context);

// Full calibration: gain, background, trigger thresholds. Returns 0; -1 when
// a capture fails (or no memory), leaving g_calibration and the context as
// they were. On success the interrupt tracking of the previous thresholds is
// cleared (lastCoarseVal kept).
int32_t InitDevice(struct FpDeviceContext* context);

// A stable frame with the given gain into frame, its mean into *bgMeanVal.
// Returns 0, or -1 (frame unspecified, *bgMeanVal unchanged).
int32_t readAgcImage(uint8_t gain, uint16_t* frame, uint16_t* bgMeanVal);

// Captures frames until two consecutive ones differ by a mean of 80 or less
// and copies the later one into frame; after 11 frames without that, the
// last one is delivered (logged). Returns 0; 0x82 for a null frame or no
// working memory; a failed readOneFrame's code (frame unchanged).
int32_t getStableBgImage(uint16_t* frame, uint8_t gain);

// Programs the calibrated gain and reads one frame. Returns 0, 0x83 when the
// gain cannot be programmed, 0x82 for a null frame, or the reader's code.
int32_t vkp_devCheckFinger(uint16_t* frame);

// Highest quiet threshold (coarse steps of 16 from 0xFD, then fine steps of
// 1). Returns it (0x6E to 0xFC), 0 when none, or the nonzero result of the
// failing configuration / negative trigger status.
int32_t searchInterruptValue(int32_t mode);

// Configures the trigger, waits delayMs and returns the trigger status (1,
// 0, negative), or the configuration's nonzero result.
int32_t vextal_config_and_check_irq(uint8_t value, int32_t delayMs, int32_t mode);

// Configures the trigger of a detection mode with its threshold. Returns 1
// when it fires, 0 when not, else the failure (-1 for an unknown mode).
int32_t vkp_interrupt_check(int32_t mode);

// One finger-up calibration step: 0x94 while it goes on, 0x95 when it ended
// and the restored mode is quiet, 0x96 when that mode fires or fails.
int32_t vkp_up_irq_calibrate(void);

// Configures a trigger mode from the calibration values; a negative mode
// (mode + 1000) also checks that the trigger then fires and raises the
// threshold when it does not. Returns vextal_config_interrupt's result.
int32_t configIrqMode(int32_t mode);

// keep 0: clears InterruptOK and triggerBacked and raises triggerVal by 0x20
// (at most 0xFD); keep nonzero: nothing.
void resetTriggerValue(int32_t keep);

// Sets irqBuildTime to ms; 0 clears it (no configuration pending).
void setInterruptBuildTime(int64_t ms);

// Adds delta to a threshold, clamped to 0 .. 0xFD.
uint8_t trigger_step(uint8_t value, int32_t delta);

#endif  // FINGERPRINT_TA_DETECTION_CALIBRATION_H_
