/*
 * Handlers for the sensor requests: they take their arguments from request words and put results
 * into response words. Initialisation fills the calibration values and the background that mode
 * setting, detection and quality checks read, so it has to run first. Detection and capture share
 * g_frameBuf, where a new capture replaces the previous frame. Two time windows live on between
 * calls: one starts with the first convergence query, the other with a zero trigger status. While
 * the second is open, the convergence query answers 1 and the background check does its work.
 */
#include "detection/detection_requests.h"

#include "detection/finger_detection.h"
#include "fp_command.h"
#include "fp_log.h"
#include "fp_notify.h"
#include "fp_platform.h"
#include "fp_state.h"
#include "sensor/chip_config.h"
#include "sensor/detection_codes.h"
#include "sensor/frame_capture.h"
#include "sensor/sensor_commands.h"

struct FpConvergenceWindow g_convWindow;
struct FpTimeMark g_esdStart;
FpImage g_fpImage;

namespace {

constexpr int32_t kModeLowPower = 3;
constexpr int32_t kModeTriggerB = 1003;
constexpr int32_t kDetectDown = 0;
constexpr int32_t kDetectUp = 1;
constexpr int32_t kDetectUpCalibrate = 4;
constexpr int32_t kDetectWriteTest = 1000;
constexpr int32_t kDetectReadTest = 1001;
constexpr int32_t kDetectBadPixels = 1002;
// Same number as kModeTriggerB without a clash: that one is compared with the SETMODE argument,
// this one with the DETECT_FINGER argument.
constexpr int32_t kDetectQuality = 1003;

// Results DETECT_FINGER passes on; every other one is answered as -1.
bool passed_on(int32_t r) {
  static const int32_t kPassed[] = {0, 0x80, 0x89, 0x8B, 0x8C, 0x8D, 0x8E, 0x94, 0x95, 0x96};
  for (int32_t code : kPassed) {
    if (r == code) return true;
  }
  return false;
}

bool esd_window_open() { return g_esdStart.set != 0; }

}  // namespace

void fp_cmd_init(const uint8_t* request, uint8_t* response) {
  (void)request;
  FP_LOG(FP_LOG_NZ "FP_REQUEST_INIT\n");
  // Failure is stored first, so the early return after a failed initSensor already answers -1.
  // Only a completed background load replaces it with 0.
  fp_response_set_word(response, 0, -1);
  if (vextal_ensure_chip_identified() != 0) FP_LOG_ALWAYS("FP_REQUEST_INIT: no supported chip\n");
  if (initSensor(&g_deviceContext) != 0) return;
  loadCalibrationParameter(&g_deviceContext);
  fp_response_set_word(response, 0, 0);
}

void fp_cmd_set_mode(const uint8_t* request, uint8_t* response) {
  const int32_t mode = fp_request_word(request, 1);
  g_logFlag = fp_request_word(request, 2);  // before anything is logged
  FP_LOG(FP_LOG_NZ "FP_REQUEST_SETMODE, ChipID = 0X%02x\n", CALIB_CHIP_ID);
  int32_t result = 0;
  if (mode <= 2) {
    result = configIrqMode(mode);
    if (result != 0) FP_LOG_ALWAYS("Set chip Interrupt Failed[%d]!\n", result);
  } else if (mode == IRQ_UP_MODE) {
    // The raise goes to the chip only; upTriggerVal keeps its value, so repeated requests program
    // the same threshold. trigger_step caps at 0xFD: 0xA1 gives 0xA3, but 0xFC gives 0xFD.
    const uint8_t value = trigger_step(g_calibration.upTriggerVal, 2);
    FP_LOG_ALWAYS("vextal_config_interrupt IRQ_UP_MODE val = 0x%x\n", value);
    result = vextal_config_interrupt(value, IRQ_UP_MODE);
    if (result != 0) FP_LOG_ALWAYS("Set chip fingerup mode Failed[%d]!\n", result);
    setInterruptBuildTime(0);
  } else if (mode == kModeLowPower) {
    result = vkp_dev_low_power_cfg();
    if (result != 0) FP_LOG_ALWAYS("Set chip power down Failed[%d]!\n", result);
    setInterruptBuildTime(0);
  } else if (mode == kModeTriggerB) {
    result = vextal_config_interrupt(g_calibration.triggerVal, 2);
  }
  fp_response_set_word(response, 0, result);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_SETMODE [%d] ret[%d]\n", mode, result);
}

// The first call starts the window and answers 1 even if convergence is already reached. A later
// call ends it on convergence or timeout, and that same call answers 0 unless the trigger status
// window is open.
void fp_cmd_is_converging(const uint8_t* request, uint8_t* response) {
  (void)request;
  const int64_t now = fp_get_time_ms();
  if (g_convWindow.state == kWindowNotStarted) {
    g_convWindow = FpConvergenceWindow{kWindowRunning, now};
  } else if (g_convWindow.state == kWindowRunning) {
    if (g_deviceContext.state.convergence == 1 || now - g_convWindow.startMs >= CONVERGENCE_WINDOW_MS) {
      g_convWindow.state = kWindowEnded;
    }
  }
  const bool converging = esd_window_open() || g_convWindow.state != kWindowEnded;
  fp_response_set_word(response, 0, converging ? 1 : 0);
}

void fp_cmd_detect_finger(const uint8_t* request, uint8_t* response) {
  const int32_t mode = fp_request_word(request, 1);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_DETECT_FINGER [%d]\n\n", mode);
  int32_t r = 0;
  bool logResult = true;
  switch (mode) {
    case kDetectDown:
      r = checkFingerDown(g_frameBuf, 0);
      break;
    case kDetectUp:
      r = vkp_devCheckFinger(g_frameBuf);
      // Zero from the first check lets checkFingerUp decide. Another code becomes the result
      // itself and still has to get through passed_on below.
      if (r == 0) {
        r = checkFingerUp(g_frameBuf);
      } else {
        logResult = false;
      }
      break;
    case kDetectUpCalibrate:
      r = vkp_up_irq_calibrate();
      FP_LOG(FP_LOG_NZ "vkp_up_irq_calibrate ret = %d\n", r);
      break;
    case kDetectWriteTest:
      r = vextal_write_reg21();
      break;
    case kDetectReadTest:
      r = vextal_read_reg21();
      break;
    case kDetectBadPixels:
      r = vkp_devCheckFinger(g_frameBuf);
      if (r == 0) {
        r = checkBadPixel(g_frameBuf) != 0 ? DE_LOW_QUALITY : 0;
      } else {
        logResult = false;
      }
      break;
    case kDetectQuality:
      r = checkFingerDownQuality(g_frameBuf);
      break;
    default:
      FP_LOG_ALWAYS(FP_LOG_NZ "FP_REQUEST_DETECT_FINGER, unknown flag = %d\n", mode);
      r = DE_NO_FINGER;
      break;
  }
  if (logResult) FP_LOG(FP_LOG_NZ "FP_REQUEST_DETECT_FINGER, result = %d\n", r);
  fp_response_set_word(response, 0, passed_on(r) ? r : -1);
}

void fp_cmd_check_finger(const uint8_t* request, uint8_t* response) {
  (void)request;
  (void)response;
  // Outside the window opened by fp_cmd_esd_check nothing is captured. Inside it, the graded frame
  // only leads to log output, and the response stays untouched.
  if (!esd_window_open()) return;
  int32_t rc = configAGC(g_calibration.gWgAgc);
  if (rc != 0) FP_LOG_ALWAYS("vkp_devCheckFinger configAGC: failed(%d)\n", rc);
  rc = readOneFrameChecked(g_frameBuf);
  if (rc != 0) FP_LOG_ALWAYS("vkp_devCheckFinger readOneFrame: failed(%d)\n", rc);
  checkBgQuality(g_frameBuf);
}

void fp_cmd_get_quality(const uint8_t* request, uint8_t* response) {
  (void)request;
  int32_t nQua = 0;
  int32_t nValidArea = 0;
  const int32_t r = GainQua(&g_fpImage, g_deviceContext.state.diffMap, &nQua, &nValidArea);
  FP_LOG("vextalT:GainQua ret %d, nQua %d, nValidArea %d\n", r, nQua, nValidArea);
  // The flag is picked up by checkFingerUp the next time it still finds a finger; it then grades
  // that frame against the background and clears the flag.
  if (nQua == 0 || nValidArea == 0) g_detection.bgCheckPending = 1;
  fp_response_set_word(response, 1, nQua);
  fp_response_set_word(response, 3, nValidArea);
}

void fp_cmd_esd_check(const uint8_t* request, uint8_t* response) {
  (void)request;
  const int64_t now = fp_get_time_ms();
  // Expiry is handled before the new status is read, so one call can close the old window and open
  // a new one. A zero status restarts the time, so the window runs from the latest zero, and
  // closing it takes another of these requests.
  if (esd_window_open() && now - g_esdStart.ms >= ESD_WINDOW_MS) {
    FP_LOG("esd mode end.\n");
    g_esdStart = FpTimeMark{0, 0};
  }
  const int32_t r = vextal_check_trigger_status();
  fp_response_set_word(response, 0, r);
  if (r == 0) {
    FP_LOG("esd mode start.\n");
    g_esdStart = FpTimeMark{1, fp_get_time_ms()};
  }
}

void fp_cmd_do_capture_image(const uint8_t* request, uint8_t* response) {
  const int32_t isEnroll = fp_request_word(request, 1);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_DO_CAPTURE_IMAGE isEnroll = %d\n", isEnroll);
  // Unlike DETECT_FINGER, this sends the code out unfiltered.
  fp_response_set_word(response, 0, checkFingerDown(g_frameBuf, isEnroll));
}
