/*
 * Decides whether a finger is on the sensor, captures a usable frame for that decision and tunes
 * the interrupt threshold from the outcomes. A press check first gets a frame from
 * getCheckStableImage, then asks isFingerDown; once convergence is 1, the pixel comparison in
 * vkp_is_finger overrides that answer. loadCalibrationParameter has to run beforehand, because the
 * cover measure and the comparison read the background in the shared device state. checkFingerDown
 * and checkFingerUp both answer 0 while a finger is there and DE_NO_FINGER when it is not, whereas
 * vkp_is_finger uses 0 for no finger.
 */
#include "detection/finger_detection.h"

#include <string.h>

#include "fp_log.h"
#include "fp_platform.h"
#include "fp_snprintf.h"
#include "fp_state.h"
#include "fp_debug_image.h"
#include "fp_storage_file.h"
#include "frames/finger_detect.h"
#include "frames/preprocess.h"
#include "sensor/detection_codes.h"
#include "sensor/frame_capture.h"

struct FpDetectionState g_detection;

namespace {

constexpr int32_t kFingerMeanJump = 15;      // frame brighter than this (>> 4) is a finger
constexpr int32_t kEdgeDiff = 192;           // first quarter of the columns
constexpr int32_t kInnerDiff = 256;
constexpr int32_t kTooDifferent = 400;
constexpr int32_t kPreProcessChange = 700;
constexpr int32_t kConfirmCount = 5;
constexpr int32_t kHoldBackMs = 1000;
constexpr int32_t kMisreportWindowMs = 300;
constexpr int32_t kMisreportLimit = 5;
constexpr int32_t kQualityFloor = 10;
constexpr int32_t kMkdirMode = 0777;

PreProcessState* state() { return &g_deviceContext.state; }
int32_t* pre_mode() { return &g_deviceContext.preMode; }

bool saving_detection_frames() {
  return saveImgFlag && g_detection.imgSaveCount <= FP_SAVE_COUNT_LIMIT;
}

// Saves frame as "<root>/<dir>/<count>.bmp" and counts it, when saving is on.
void save_detection_frame(const char* format, const uint16_t* frame) {
  if (!saving_detection_frames()) return;
  char path[FP_PATH_BYTES];
  fp_snprintf(path, format, FP_DEBUG_ROOT "/FingerImg", g_detection.imgSaveCount);
  (void)saveFrameImage(path, frame, kFrameHeight, kFrameWidth, 12);
  // The folders share this one counter, so the numbers inside a folder can have gaps.
  ++g_detection.imgSaveCount;
}

void make_dirs(const char* const* formats, int32_t count, const char* root) {
  char path[FP_PATH_BYTES];
  for (int32_t index = 0; index < count; ++index) {
    fp_snprintf(path, formats[index], root);
    (void)vkp_mkdir(path, kMkdirMode);
  }
}

// 100 - (pixels brighter than the background) / 32.
int32_t frame_cover(const uint16_t* frame) {
  int32_t brighter = 0;
  for (int32_t pixel = 0; pixel < SENSOR_PIXELS; ++pixel) {
    if (static_cast<int16_t>(frame[pixel]) > state()->background[pixel]) ++brighter;
  }
  // Integer division makes the steps coarse: 831 brighter pixels still give 75, 832 give 74.
  return 100 - brighter / 32;
}

bool finger_present(uint16_t* frame) {
  return isFingerDown(frame, state(), pre_mode(), kConfirmCount) == ALG_FINGER_PRESENT;
}

int32_t capture(uint16_t* frame) {
  const int32_t rc = readOneFrame(frame);
  if (rc != 0) FP_LOG_ALWAYS("readOneFrame failed %d\n", rc);
  return rc;
}

// The number is only a label for the log; the frame argument decides what is copied.
// getCheckStableImage writes its output through here alone, so its error returns leave the
// caller's buffer as it was.
int32_t deliver(uint16_t* out, const uint16_t* frame, int32_t number) {
  memcpy(out, frame, SENSOR_SIZE);
  FP_LOG("%s exit with buf%d\n", "getCheckStableImage", number);
  return 0;
}

// Preprocesses frame and grades the enhanced image.
int32_t grade(uint16_t* frame, int32_t* nQua, int32_t* nValidArea) {
  (void)preProcess(frame, SENSOR_SIZE, state(), kPreProcessInvert, pre_mode(), kPreProcessChange, 1);
  // Has to follow preProcess, since both the image and diffMap are read from the state it was
  // given.
  FpImage image = detection_enhanced_image(&g_deviceContext);
  return GainQua(&image, state()->diffMap, nQua, nValidArea);
}

bool since_at_least(const FpTimeMark& mark, int64_t now, int64_t ms) { return mark.set && now - mark.ms >= ms; }

}  // namespace

FpImage detection_enhanced_image(struct FpDeviceContext* context) {
  PreProcessState& s = context->state;
  FpImage image{};
  // The pixels are borrowed from the context, not copied, so a later preProcess on the same state
  // can change what the image shows.
  image.data = s.learnCount <= kYoungModelLearnCount ? s.enhancedNorm : s.enhanced;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.bitsPerPixel = 8;
  image.channels = 1;
  image.hostWord = 1;
  image.hostHalf = 1;
  return image;
}

// A frame clearly brighter on average than the background counts as a finger at once. Otherwise
// the pixels darker than the background by more than their column's limit are counted. Null
// pointers, heights other than 96 and 80, and widths outside 1 to 96 give DE_DETECT_FAIL.
int32_t vkp_is_finger(const int16_t* background, const uint16_t* frame, int32_t height, int32_t width,
                      int32_t downFlag) {
  if (background == nullptr || frame == nullptr) return DE_DETECT_FAIL;
  int32_t limit = 0;
  if (height == 96) {
    // A new press needs 500 more dark pixels than a finger already down. At height 80 a count of
    // 2200 is no finger with downFlag 1 but is one with 0, so a borderline contact does not
    // toggle.
    limit = downFlag == 1 ? 3000 : 2500;
  } else if (height == 80) {
    limit = downFlag == 1 ? 2500 : 2000;
  } else {
    return DE_DETECT_FAIL;
  }
  if (width <= 0 || width > 96) return DE_DETECT_FAIL;
  const int32_t n = height * width;
  int32_t frameSum = 0;
  int32_t backgroundSum = 0;
  for (int32_t pixel = 0; pixel < n; ++pixel) {
    // At most 96 * 96 pixels of at most 4095 each stay below 38 million, so the sums fit in
    // int32_t.
    frameSum += frame[pixel] >> 4;
    backgroundSum += background[pixel] >> 4;
  }
  if (frameSum / n - backgroundSum / n > kFingerMeanJump) return DE_FINGER_PRESENT;
  int32_t count = 0;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const int32_t pixel = row * width + column;
      const int32_t diff = background[pixel] - static_cast<int16_t>(frame[pixel]);
      // At width 96, columns 0 to 23 count from a difference of 193, the others from 257.
      if (diff > (column < width / 4 ? kEdgeDiff : kInnerDiff)) ++count;
    }
  }
  FP_LOG("%s isFingerDown = %d, count = %d\n", "vkp_is_finger", downFlag, count);
  return count > limit ? DE_FINGER_PRESENT : 0;
}

void checkBgQuality(uint16_t* frame) {
  int32_t nQua = 0;
  int32_t nValidArea = 0;
  const int32_t rc = grade(frame, &nQua, &nValidArea);
  FP_LOG("vextalT:GainQua ret %d, nQua %d, nValidArea %d\n", rc, nQua, nValidArea);
  if (nQua == 0 || nValidArea == 0) FP_LOG_ALWAYS("***********you maybe need update gBgImg***********\n");
}

void loadCalibrationParameter(struct FpDeviceContext* context) {
  // Saved ahead of preProcess, which can repair the background in place, so the file shows it as
  // captured.
  if (saveImgFlag && g_detection.imgSaveCount <= FP_SAVE_COUNT_LIMIT) {
    char path[FP_PATH_BYTES];
    fp_snprintf(path, "%s/B", FP_DEBUG_ROOT);
    (void)vkp_mkdir(path, kMkdirMode);
    fp_snprintf(path, "%s/B/bg.bmp", FP_DEBUG_ROOT);
    (void)saveFrameImage(path, context->background, kFrameHeight, kFrameWidth, 12);
  }
  // A new background restarts the threshold walk.
  g_detection.triggerDel = 0;
  g_detection.misreportCount = 0;
  // Initialise mode is meant for the one preProcess call that takes in the background. The mode is
  // switched right after it, or later frames would be processed in initialise mode too.
  context->preMode = kModeInitialise;
  FP_LOG("loadCalibrationParameter failed, go to preProcess\n");
  (void)preProcess(context->background, SENSOR_SIZE, &context->state, kPreProcessInvert, &context->preMode,
                   kPreProcessChange, 1);
  FP_LOG("preProcess Done\n");
  context->preMode = kModeNormalFrame;
  context->calType = 1;
  FP_LOG("bgImg calType %d\n", 1);
}

int32_t checkFingerUp(uint16_t* frame) {
  if (saveImgFlag) {
    static const char* const kDirs[] = {"%s/FingerImg", "%s/fingerUpFail", "%s/fingerUpSuccess"};
    make_dirs(kDirs, 3, FP_DEBUG_ROOT);
  }
  int32_t r = isFingerUp(frame, state(), pre_mode());
  FP_LOG("isFingerUp retval = %d \n", r);
  // After convergence the pixel comparison has the last word; downFlag 0 selects its lower limits.
  if (state()->convergence == 1) {
    const int32_t r2 = vkp_is_finger(state()->background, frame, kFrameHeight, kFrameWidth, 0);
    if (r2 != r) {
      r = r2;
      FP_LOG("vkp_is_finger isFingerUp return %d\n", r);
    }
  }
  if (r == 0) {
    save_detection_frame("%s/fingerUpSuccess/%05d.bmp", frame);
    return DE_NO_FINGER;
  }
  if (g_detection.bgCheckPending) {
    g_detection.bgCheckPending = 0;
    checkBgQuality(frame);
  }
  save_detection_frame("%s/fingerUpFail/%05d.bmp", frame);
  return 0;
}

// A frame whose cover reaches coverLimit is delivered at once. Otherwise two frames are weighed by
// cover, mean and difference, and a third is captured only where those two do not settle the
// choice.
int32_t getCheckStableImage(uint16_t* out, uint8_t gain, int32_t diffLimit, int32_t coverLimit) {
  if (out == nullptr) {
    FP_LOG_ALWAYS("imagebuf is NULL\n");
    return DE_NO_BUFFER;
  }
  const int32_t rc = configAGC(gain);
  if (rc != 0) {
    FP_LOG_ALWAYS("configAGC failed %d\n", rc);
    return DE_SENSOR_ERROR;
  }
  // Static storage keeps three full frames off the stack, but it means calls must not overlap.
  static uint16_t f1[SENSOR_PIXELS];
  static uint16_t f2[SENSOR_PIXELS];
  static uint16_t f3[SENSOR_PIXELS];
  memset(f1, 0, sizeof f1);
  memset(f2, 0, sizeof f2);
  memset(f3, 0, sizeof f3);

  int32_t code = capture(f1);
  if (code != 0) return code;
  const int32_t cover1 = frame_cover(f1);
  FP_LOG("readOneFrame cover_1 = %d\n", cover1);
  if (cover1 >= coverLimit) return deliver(out, f1, 1);
  code = capture(f2);
  if (code != 0) return code;
  const int32_t cover2 = frame_cover(f2);
  FP_LOG("readOneFrame cover_2 = %d\n", cover2);
  if (cover2 >= coverLimit) return deliver(out, f2, 2);
  const int32_t d = frameAbsDiffMean(f1, f2, SENSOR_SIZE);
  FP_LOG("imageDvalue score = %d\n", d);

  // Here more pixels rose above the background from the first frame to the second. With diffLimit
  // 80, a difference of 81 is refused as too fast, while 80 delivers the second frame.
  if (cover1 > cover2) {
    if (d > diffLimit) {
      FP_LOG("%s cover_1 = %d, cover_2 = %d,return DE_TOO_FAST\n", "getCheckStableImage", cover1, cover2);
      return DE_TOO_FAST;
    }
    return deliver(out, f2, 2);
  }
  const uint16_t m1 = frameMean(f1, SENSOR_SIZE);
  const uint16_t m2 = frameMean(f2, SENSOR_SIZE);
  // With diffLimit 80, differences from 81 to 400 still lead to a choice between frames; above 400
  // the attempt is given up.
  if (d > diffLimit) {
    if (d > kTooDifferent) {
      FP_LOG("StableBgImage: Can not get stable image!\n");
      FP_LOG("%s exit with buf%d\n", "getCheckStableImage", 1);
      return DE_NO_FINGER;
    }
    // The frame with the lower mean is preferred. If the first is the brighter one and shows no
    // finger, a third frame competes with the second, and a tie goes to the third.
    if (m1 <= m2) return deliver(out, f1, 1);
    if (finger_present(f1)) return deliver(out, f2, 2);
    code = capture(f3);
    if (code != 0) return code;
    return m2 < frameMean(f3, SENSOR_SIZE) ? deliver(out, f2, 2) : deliver(out, f3, 3);
  }
  if (m1 > m2) {
    if (finger_present(f1)) return deliver(out, f2, 2);
    // A finger in the second frame but not in the first arrived between the captures, so a fresh
    // frame is taken instead of either.
    if (finger_present(f2)) {
      code = capture(f3);
      if (code != 0) return code;
      return deliver(out, f3, 3);
    }
    return deliver(out, f2, 0);
  }
  return finger_present(f2) ? deliver(out, f1, 1) : deliver(out, f2, 0);
}

int32_t checkFingerDownQuality(uint16_t* frame) {
  const int32_t rc = getCheckStableImage(frame, g_calibration.gWgAgc, 80, 75);
  if (rc != 0) return rc;
  const int32_t r = isFingerDown(frame, state(), pre_mode(), kConfirmCount);
  FP_LOG("isFingerDown return %d\n", r);
  if (r == 0) return DE_NO_FINGER;
  // When the slots are used up, this frame goes unsaved and the numbering restarts, so the next
  // saved frame takes slot 0 again.
  if (saveImgFlag && g_detection.detectSaveCount < FP_DETECT_SAVE_SLOTS) {
    char dir[FP_PATH_BYTES];
    char path[FP_PATH_BYTES];
    fp_snprintf(dir, "%s/imageDetect", FP_DEBUG_ROOT);
    (void)vkp_mkdir(dir, kMkdirMode);
    fp_snprintf(path, "%s/ImageDetect-%03d.bmp", dir, g_detection.detectSaveCount);
    (void)saveFrameImage(path, frame, kFrameHeight, kFrameWidth, 12);
    ++g_detection.detectSaveCount;
  } else {
    g_detection.detectSaveCount = 0;
  }
  FP_LOG("rulo==111====isFingerDown return %d\n", r);
  int32_t nQua = 0;
  int32_t nValidArea = 0;
  switch (grade(frame, &nQua, &nValidArea)) {
    case ALG_OK:
      return 0;
    case ALG_LOW_QUALITY:
      // A quality of 10 is refused, while 11 is accepted despite the library's low quality
      // verdict.
      return nQua <= kQualityFloor ? DE_LOW_QUALITY : 0;
    case ALG_LOW_COVER:
      return DE_FINGER_PRESENT;
    case ALG_SAMPLE_REJECTED:
      return DE_SAMPLE_REJECTED;
    default:
      return DE_DETECT_FAIL;
  }
}

int32_t checkFingerDown(uint16_t* frame, int32_t isEnroll) {
  if (frame == nullptr) {
    FP_LOG_ALWAYS("imagebuf is NULL\n");
    return DE_NO_BUFFER;
  }
  if (saveImgFlag) {
    static const char* const kDirs[] = {"%s/FingerImg", "%s/checkint-not_finger", "%s/notfinger",
                                        "%s/isfingerdown", "%s/FFTfingerdown"};
    make_dirs(kDirs, 5, FP_DEBUG_ROOT);
    // save_detection_frame stops once the count passes the limit; starting over here lets saving
    // go on.
    if (g_detection.imgSaveCount > FP_SAVE_COUNT_LIMIT) g_detection.imgSaveCount = 0;
  }
  CalibrationParameter& cal = g_calibration;
  const int32_t convergence = state()->convergence;
  // Threshold tuning ends in two stages, each needing an interrupt mark at least 1000 ms old and
  // convergence 1. The first call raises the threshold by 3, for example from 0xC8 to 0xCB; a
  // later one sets InterruptOK, which stops further lowering.
  if (since_at_least(g_irq.irqBuildTime, fp_get_time_ms(), kHoldBackMs) && convergence == 1) {
    if (g_irq.triggerBacked == 0) {
      cal.triggerVal = trigger_step(cal.triggerVal, 3);
      g_irq.triggerBacked = 1;
      FP_LOG("back data the triggerVal %x\n\n", cal.triggerVal);
    } else if (g_irq.InterruptOK == 0) {
      g_irq.InterruptOK = 1;
    }
  }
  // Enrolment accepts a frame at once only at cover 93, that is with at most 255 brighter pixels,
  // but tolerates a difference of 120 between frames.
  const int32_t rc = getCheckStableImage(frame, cal.gWgAgc, isEnroll == 1 ? 120 : 80, isEnroll == 1 ? 93 : 75);
  if (rc != 0) {
    // This return leaves irqBuildTime set, so the next call still sees the same mark.
    g_detection.triggerDel = 0;
    FP_LOG_ALWAYS("readOneFrame failed %d\n", rc);
    return rc;
  }
  FP_LOG("Convergence = %d, InterruptOK = %d, IRQ = 0x%02x\n", state()->convergence, g_irq.InterruptOK,
         cal.triggerVal);
  const int64_t start = fp_get_time_ms();
  int32_t r = isFingerDown(frame, state(), pre_mode(), kConfirmCount);
  FP_LOG(FP_LOG_ALGO_T "isFingerDown ret = %d, time = %llums\n", r,
         static_cast<unsigned long long>(fp_get_time_ms() - start));
  if (state()->convergence == 1) {
    const int32_t r2 = vkp_is_finger(state()->background, frame, kFrameHeight, kFrameWidth, 1);
    if (r2 != r) {
      r = r2;
      FP_LOG("vkp_is_finger isFingerDown return %d\n", r);
    }
  }
  const bool calibrating = state()->convergence > 0 && g_irq.InterruptOK == 0;
  bool fingerDown = r != 0;
  if (fingerDown) {
    if (calibrating) g_detection.triggerDel = 0;
    g_detection.misreportCount = 0;
  } else {
    if (calibrating) {
      const int32_t d = g_detection.triggerDel;
      // Starting from 0, triggerDel goes 1, 2, 3 over three checks without a finger, and the
      // fourth lowers the threshold and sets it back to 1. From then on, every third miss in a row
      // lowers it again. The step is 4 at first and 1 after the threshold has been raised back, so
      // the later search is finer.
      if (d != 0 && d % 3 == 0) cal.triggerVal = trigger_step(cal.triggerVal, g_irq.triggerBacked == 1 ? -1 : -4);
      g_detection.triggerDel = d % 3 == 0 ? 1 : d + 1;
      FP_LOG("calibrating, IRQ = 0x%02x, triggerDel = %d\n", cal.triggerVal, d % 3 == 0 ? 0 : d);
    }
    const bool recent = g_irq.irqBuildTime.set && fp_get_time_ms() - g_irq.irqBuildTime.ms < kMisreportWindowMs;
    // Only checks without a finger within 300 ms of the mark count as misreports, and only once
    // tuning has finished. The sixth in a row clears both flags, which reopens tuning with the
    // coarse step.
    if (!recent || g_irq.InterruptOK == 0) {
      g_detection.misreportCount = 0;
    } else if (++g_detection.misreportCount > kMisreportLimit) {
      g_detection.misreportCount = 0;
      FP_LOG_ALWAYS("[checkIrq] mis reportt irq, goto reset trigger.\n");
      g_irq.InterruptOK = 0;
      g_irq.triggerBacked = 0;
    }
  }
  int32_t result = 0;
  if (fingerDown) {
    g_detection.triggerDel = 0;
    save_detection_frame("%s/isfingerdown/%05d.bmp", frame);
  } else {
    save_detection_frame("%s/notfinger/%05d.bmp", frame);
    result = DE_NO_FINGER;
  }
  // A mark serves one completed check. If it stayed set, the next call would measure from the old
  // time and could move the tuning on a stage without a new mark.
  g_irq.irqBuildTime = FpTimeMark{0, 0};
  return result;
}
