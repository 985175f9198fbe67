/*
 * Finds the sensor's gain and trigger thresholds, then programs and adjusts the trigger from them.
 * InitDevice drives the calibration: readAgcImage measures each candidate gain on a frame from
 * getStableBgImage, and searchInterruptValue looks for the quiet edge once the gain is settled.
 * Results reach g_calibration and the context only at the end, so a failed run leaves the previous
 * ones in use. Afterwards configIrqMode, vkp_interrupt_check and vkp_up_irq_calibrate work from
 * those thresholds and share g_irq; configIrqMode has to run before a finger-up calibration, which
 * returns to the mode it recorded.
 */
#include "detection/calibration.h"

#include <string.h>

#include "fp_hooks.h"
#include "fp_log.h"
#include "fp_platform.h"
#include "sensor/chip_config.h"
#include "sensor/detection_codes.h"
#include "sensor/frame_capture.h"
#include "sensor/sensor_commands.h"
#include "sensor/spi_transfer.h"

struct CalibrationParameter g_calibration;
struct FpDeviceContext g_deviceContext;
struct FpInterruptState g_irq;

namespace {

constexpr int32_t kStableDiffLimit = 80;
constexpr int32_t kStableMaxFrames = 11;
constexpr uint8_t kFirstGainProbe = 0xE0;
// The two ranges meet at the first probe, 0xE0, whose mean decides which of them is bisected.
constexpr uint8_t kLowGainRange[2] = {0xA0, 0xDF};
constexpr uint8_t kHighGainRange[2] = {0xE0, 0xFF};
constexpr uint8_t kCoarseStart = 0xFD;
// Nine steps of 16 below 0xFD (253 - 144 = 109). The search compares for equality with this value,
// so it must stay a whole number of steps from the start.
constexpr uint8_t kCoarseLast = 0x6D;
constexpr int32_t kCoarseStep = 16;
constexpr int32_t kCoarseWaitMs = 100;
constexpr int32_t kFineWaitMs = 150;
constexpr int32_t kCheckWaitMs = 100;
// Lets a negative mode carry a check request: -1000 stands for mode 0 and -999 for mode 1.
constexpr int32_t kCheckRequestOffset = 1000;
constexpr int32_t kUpFired = 1;
constexpr int32_t kUpQuiet = 2;

// Configures value and reports the trigger after waitMs: 1 fires, 0 quiet,
// anything else is the failure to pass on.
int32_t probe_threshold(uint8_t value, int32_t mode, int32_t waitMs) {
  const int32_t rc = vextal_config_interrupt(value, mode);
  if (rc != 0) return rc;
  fp_delay_ms(waitMs);
  return vextal_check_trigger_status();
}

// Reports a probe result that is neither 1 nor 0 as the search's result.
bool probe_failed(int32_t status) { return status != 0 && status != 1; }

}  // namespace

uint8_t trigger_step(uint8_t value, int32_t delta) {
  // Worked out in int because uint8_t would wrap: 0xF0 + 0x20 is 0x110 and becomes 0xFD, and 0 - 1
  // stays 0.
  int32_t stepped = value + delta;
  if (stepped < 0) stepped = 0;
  if (stepped > TRIGGER_MAX) stepped = TRIGGER_MAX;
  return static_cast<uint8_t>(stepped);
}

int32_t getStableBgImage(uint16_t* frame, uint8_t gain) {
  FP_LOG("getStableBgImage enter...\n");
  if (frame == nullptr) {
    FP_LOG_ALWAYS("imagebuf is NULL\n");
    return DE_NO_BUFFER;
  }
  auto* a = static_cast<uint16_t*>(fp_malloc(SENSOR_SIZE));
  auto* b = static_cast<uint16_t*>(fp_malloc(SENSOR_SIZE));
  int32_t result = 0;
  if (a == nullptr || b == nullptr) {
    FP_LOG_ALWAYS("readOneFrame failed after %d images\n", 0);
    result = DE_NO_BUFFER;
  } else {
    for (int32_t captured = 0;;) {
      // Alternating the buffers keeps the two latest frames at hand without copying; target is
      // always the newer one.
      uint16_t* target = (captured % 2 == 0) ? a : b;
      // The gain is programmed again for each frame that goes into a, so before every second
      // capture.
      if (target == a) (void)configAGC(gain);
      const int32_t rc = readOneFrame(target);
      if (rc != 0) {
        FP_LOG_ALWAYS("readOneFrame failed after %d images\n", captured);
        result = rc;
        break;
      }
      ++captured;
      if (captured < 2) continue;
      const int32_t d = frameAbsDiffMean(a, b, SENSOR_SIZE);
      FP_LOG("getStableBgImage: score[%d], score upper limit %d\n", d, kStableDiffLimit);
      if (d <= kStableDiffLimit) {
        memcpy(frame, target, SENSOR_SIZE);
        break;
      }
      if (captured >= kStableMaxFrames) {
        // No two agreed: the latest frame is the best estimate there is.
        FP_LOG_ALWAYS("StableBgImage: Can not get stable image...after %d images\n", captured);
        memcpy(frame, target, SENSOR_SIZE);
        break;
      }
    }
  }
  // Reached on every path, also when an allocation returned null, so fp_free has to accept null.
  fp_free(a);
  fp_free(b);
  FP_LOG("getStableBgImage exit\n");
  return result;
}

int32_t readAgcImage(uint8_t gain, uint16_t* frame, uint16_t* bgMeanVal) {
  if (getStableBgImage(frame, gain) != 0) {
    FP_LOG_ALWAYS("Get gWgAgc Read_Slice_Image failed!\n");
    return -1;
  }
  *bgMeanVal = frameMean(frame, SENSOR_SIZE);
  return 0;
}

// Walks down from 0xFD in steps of 16 to the first quiet value, then refines upwards of it. If
// 0xFD, 0xED and 0xDD fire and 0xCD is quiet, the fine pass tries 0xDC down to 0xCE and returns
// the first quiet one; if all of them fire, it returns 0xCD without probing it again.
int32_t searchInterruptValue(int32_t mode) {
  int32_t value = kCoarseStart;
  int32_t v = 0;
  for (;;) {
    const int32_t status = probe_threshold(static_cast<uint8_t>(value), mode, kCoarseWaitMs);
    if (probe_failed(status)) return status;
    if (status == 0) {
      v = value;
      g_irq.lastCoarseVal = static_cast<uint8_t>(v);
      break;
    }
    if (value == kCoarseLast) {
      // No coarse value was quiet, so the fine pass starts from the result of an earlier search;
      // without one this is 0 and the search gives up below.
      v = g_irq.lastCoarseVal;
      break;
    }
    value -= kCoarseStep;
  }
  // Quiet at 0xFD already means that no firing value was seen above it, so there is no edge to
  // refine.
  if (v == 0 || v == kCoarseStart) {
    FP_LOG_ALWAYS("cannot find interrupt value!\n\n");
    return 0;
  }
  FP_LOG("interrupt = 0x%x\n\n", v);
  // Starts one below v + 16, which the coarse pass has just seen firing, unless v is the fallback.
  for (value = v + kCoarseStep - 1; value != v; --value) {
    const int32_t status = probe_threshold(static_cast<uint8_t>(value), mode, kFineWaitMs);
    if (probe_failed(status)) return status;
    if (status == 0) break;
  }
  FP_LOG("interrupt value:0x%x\n\n", value);
  FP_LOG("interrupt = 0x%x\n\n", value);
  return value;
}

int32_t InitDevice(struct FpDeviceContext* context) {
  FP_LOG(" %s \n\n", "InitDevice");
  FP_LOG("start adjust agc ... \n");
  auto* frame = static_cast<uint16_t*>(fp_malloc(SENSOR_SIZE));
  if (frame == nullptr || context == nullptr) {
    fp_free(frame);
    FP_LOG_ALWAYS("calibrate_agc failed\n");
    return -1;
  }
  // All results are collected in this copy, so an early exit leaves g_calibration untouched.
  struct CalibrationParameter local = g_calibration;
  int32_t result = -1;
  uint8_t low = 0;
  uint8_t high = 0;
  uint8_t gain = 0;
  int32_t iterations = 0;
  if (readAgcImage(kFirstGainProbe, frame, &local.bgMeanVal) != 0) {
    FP_LOG_ALWAYS("Adjust agc: An error occurred! Adjust failed! \n");
    FP_LOG_ALWAYS("calibrate_agc failed\n");
    goto done;
  }
  {
    // A mean below the target means that 0xE0 is already too much gain, so the lower range is
    // searched; otherwise the upper one.
    const uint8_t* range = local.bgMeanVal < CALIB_TARGET_MEAN ? kLowGainRange : kHighGainRange;
    low = range[0];
    high = range[1];
  }
  FP_LOG("AGC adjust range: [%x - %x]\n", low, high);
  // A higher gain gives a lower mean: a mean above the target moves low up.
  for (;;) {
    FP_LOG("curr adjust range: [%x - %x]\n", low, high);
    ++iterations;
    // The bounds are adjacent and low is taken: it is either the start of the range or a gain
    // whose mean was above the target. The upper bound itself is never chosen.
    if (high - low <= 1) {
      gain = low;
      break;
    }
    // For 0xA0 and 0xDF this is 0xBF; a mean of 2,000 there moves low to 0xBF, a mean of 1,800
    // moves high.
    const uint8_t mid = static_cast<uint8_t>((low + high) / 2);
    if (readAgcImage(mid, frame, &local.bgMeanVal) != 0) {
      FP_LOG_ALWAYS("calibrate_agc failed\n");
      goto done;
    }
    FP_LOG("AGC adjust mean[%d]\n", local.bgMeanVal);
    if (local.bgMeanVal == CALIB_TARGET_MEAN) {
      gain = mid;
      break;
    }
    if (local.bgMeanVal > CALIB_TARGET_MEAN) {
      low = mid;
    } else {
      high = mid;
    }
  }
  // The last probe may have used another gain, so a fresh frame is taken. This frame becomes the
  // background, and its mean is the one stored.
  if (readAgcImage(gain, frame, &local.bgMeanVal) != 0) {
    FP_LOG_ALWAYS("calibrate_agc failed\n");
    goto done;
  }
  FP_LOG("adjust result: wgAgc[%x], bgMeanVal[%d], iterator[%d]\n", gain, local.bgMeanVal, iterations);
  local.gWgAgc = gain;
  local.chipId = CALIB_CHIP_ID;
  {
    int32_t found = searchInterruptValue(0);
    if (found < 0 || found > 0xFF) {
      // A failed search step is no threshold.
      FP_LOG_ALWAYS("interrupt value search failed(%d)\n", found);
      found = 0;
    }
    const uint8_t v = static_cast<uint8_t>(found);
    local.interruptVal = v;
    // With v = 0xCD the finger-down threshold is 0xED and the finger-up threshold 0xC6. With v = 0
    // both become 0xFD; the comparison in the finger-up line also keeps the subtraction from
    // wrapping.
    local.triggerVal = (v == 0) ? TRIGGER_MAX : trigger_step(v, TRIGGER_DOWN_MARGIN);
    local.triggerValInit = local.triggerVal;
    local.upTriggerVal = (v > TRIGGER_UP_MARGIN) ? static_cast<uint8_t>(v - TRIGGER_UP_MARGIN) : TRIGGER_MAX;
  }
  // Nothing after this point can fail, so thresholds and background are replaced together.
  g_calibration = local;
  // The tracking belonged to the thresholds just replaced; lastCoarseVal
  // stays, it is the search's fallback.
  g_irq.InterruptOK = 0;
  g_irq.triggerBacked = 0;
  g_irq.irqBuildTime = FpTimeMark{0, 0};
  g_irq.upCalibBits = 0;
  memcpy(context->background, frame, SENSOR_SIZE);
  result = 0;
done:
  fp_free(frame);
  return result;
}

int32_t initSensor(struct FpDeviceContext* context) {
  const int32_t rc = InitDevice(context);
  if (rc < 0) FP_LOG_ALWAYS("InitDevice() failed!\n");
  return rc;
}

int32_t vkp_devCheckFinger(uint16_t* frame) {
  int32_t rc = configAGC(g_calibration.gWgAgc);
  if (rc != 0) {
    FP_LOG_ALWAYS("vkp_devCheckFinger configAGC: failed(%d)\n", rc);
    return DE_SENSOR_ERROR;
  }
  rc = readOneFrameChecked(frame);
  if (rc != 0) FP_LOG_ALWAYS("vkp_devCheckFinger read image: failed(%d)\n", rc);
  return rc;
}

int32_t vextal_config_and_check_irq(uint8_t value, int32_t delayMs, int32_t mode) {
  const int32_t rc = vextal_config_interrupt(value, mode);
  if (rc != 0) {
    FP_LOG_ALWAYS("vextal_config_and_check_irq set agc err%d\n\n", rc);
    return rc;
  }
  fp_delay_ms(delayMs);
  return vextal_check_trigger_status();
}

// Until InterruptOK is set, modes 0 and 2 fall back to the quiet edge and are programmed as mode
// 0; mode 1 is treated that way regardless. Any other mode except IRQ_UP_MODE goes on with
// threshold 0.
int32_t vkp_interrupt_check(int32_t mode) {
  uint8_t threshold = 0;
  int32_t used = mode;
  if (mode == 0 || mode == 2) {
    if (g_irq.InterruptOK) {
      threshold = g_calibration.triggerVal;
    } else {
      threshold = g_calibration.interruptVal;
      used = 0;
    }
  } else if (mode == 1) {
    threshold = g_calibration.interruptVal;
    used = 0;
  } else if (mode == IRQ_UP_MODE) {
    threshold = g_calibration.upTriggerVal;
  }
  FP_LOG("vkp_interrupt_check tVal 0x%x, mode = %d\n", threshold, used);
  return vextal_config_and_check_irq(threshold, 100, used);
}

// Moves upTriggerVal by one per call until the trigger has both fired and stayed quiet, which
// means the edge was crossed. For example, firing at 0xC6 raises it to 0xC7 and sets bit 0; quiet
// there lowers it to 0xC6, sets bit 1 and ends the calibration.
int32_t vkp_up_irq_calibrate(void) {
  const int32_t r = vkp_interrupt_check(IRQ_UP_MODE);
  FP_LOG("vkp_interrupt_check ret = %d\n\n", r);
  if (r < 0) {
    // A failed check says nothing about the threshold.
    FP_LOG_ALWAYS("vkp_up_irq_calibrate check failed(%d)\n", r);
    return DE_UP_CALIBRATING;
  }
  if (r != 0) {
    g_irq.upCalibBits |= kUpFired;
    g_calibration.upTriggerVal = trigger_step(g_calibration.upTriggerVal, 1);
  } else {
    g_irq.upCalibBits |= kUpQuiet;
    g_calibration.upTriggerVal = trigger_step(g_calibration.upTriggerVal, -1);
  }
  if (g_irq.upCalibBits != (kUpFired | kUpQuiet)) return DE_UP_CALIBRATING;
  g_irq.upCalibBits = 0;
  // The steps above left the sensor in finger-up mode, so the mode configured before is programmed
  // again.
  const int32_t r2 = vkp_interrupt_check(g_irq.lastIrqMode);
  FP_LOG("g_last_irq_mode = %d, ret = %d\n\n", g_irq.lastIrqMode, r2);
  return r2 == 0 ? DE_UP_CALIBRATED : DE_UP_CALIBRATED_IRQ;
}

int32_t configIrqMode(int32_t mode) {
  // Configuring a mode abandons a finger-up calibration that is still under way.
  g_irq.upCalibBits = 0;
  g_irq.lastIrqMode = mode;
  const bool check = mode < 0;
  const int32_t used = check ? mode + kCheckRequestOffset : mode;
  uint8_t threshold = (used == 1) ? g_calibration.triggerValInit : g_calibration.triggerVal;
  // The extra 2 applies to this configuration only; the stored threshold does not change.
  if (check) threshold = trigger_step(threshold, 2);
  FP_LOG("vextal_config_interrupt 0x%02x, mode = [%d]\n", threshold, used);
  const int32_t rc = vextal_config_interrupt(threshold, used);
  if (check) {
    fp_delay_ms(kCheckWaitMs);
    const int32_t status = vextal_check_trigger_status();
    if (status < 0) {
      FP_LOG_ALWAYS("[checkIrq] vextal_check_trigger_status failed(%d), mode = %d\n", status, used);
    } else if (status != 1) {
      FP_LOG_ALWAYS("[checkIrq] vextal_check_trigger_status no irq, mode = %d\n", used);
      // Mode 1 uses triggerValInit, which a reset does not touch, so triggerVal is raised for the
      // other modes only.
      resetTriggerValue(used == 1);
    }
  } else if (rc == 0) {
    // Marked as set explicitly, so a clock reading of 0 still counts as a configuration, unlike in
    // setInterruptBuildTime.
    g_irq.irqBuildTime = FpTimeMark{1, fp_get_time_ms()};
  }
  spi_desc_done();
  return rc;
}

void resetTriggerValue(int32_t keep) {
  if (keep != 0) return;
  g_irq.InterruptOK = 0;
  g_irq.triggerBacked = 0;
  // 0xCD becomes 0xED; a second reset would give 0x10D and stops at 0xFD.
  g_calibration.triggerVal = trigger_step(g_calibration.triggerVal, 0x20);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_RESET_ALGO triggerVal [0x%02x]\n", g_calibration.triggerVal);
}

void setInterruptBuildTime(int64_t ms) {
  g_irq.irqBuildTime = FpTimeMark{ms != 0, ms};
  FP_LOG("interrupt build time %lld\n", static_cast<long long>(ms));
}
