#include "frames/flat_field.h"

#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "core/fixed_shift.h"
#include "core/q_format.h"
#include "frames/frame_background.h"
#include "frames/gain_profile.h"
#include "frames/median_filter.h"
#include "features/smooth_image.h"

namespace {

// kResponseLevel in Q13: the scale that brings the mean ratio to 2000.
constexpr int64_t kResponseLevelQ13 = int64_t{kResponseLevel} * kOneQ13;

// Background difference in Q13 counts; |frame − background| < 2^17, so the
// product stays below 2^30.
int32_t differenceQ13(const uint16_t* frame, const int16_t* background, int32_t i) {
  return (frame[i] - background[i]) * kOneQ13;
}

// d / gain with the gain's half added first (a floor shift), truncating; d
// itself when the gain is 0. |d| < 2^30 and |gain| ≤ 2^17 keep the sum and
// the quotient inside 32 bits.
int32_t divideByGain(int32_t d, int32_t gain) {
  if (gain == 0) return d;
  return (d + shiftRightFloor(gain, 1)) / gain;
}

// Q13 product of the profile and the slow gain, (p × gainMap + 4096) >> 13
// with both read as signed 16 bits: |product| ≤ 2^30, result within ±2^17.
int32_t profileTimesGainMap(int16_t p, uint16_t gainMap) {
  return shiftRightFloor(p * static_cast<int16_t>(gainMap) + kHalfQ13, 13);
}

// The pixel's whole Q13 gain, (localGain × profileTimesGainMap + 4096) >> 13
// stored as 16 bits. localGain stays within 7865 .. 8519, so the product fits
// 32 bits; 64 bits keep an out-of-range state defined.
int16_t pixelGain(int16_t localGain, int16_t p, uint16_t gainMap) {
  const int64_t product = int64_t{localGain} * profileTimesGainMap(p, gainMap) + kHalfQ13;
  return static_cast<int16_t>(shiftRightFloor(product, 13));
}

// The corrected sample: (d + (g >> 1)) / g, or d when g is 0, its low 16
// bits read as signed and negatives clamped to 0.
uint16_t correctedSample(int32_t d, int16_t g) {
  const auto low = static_cast<int16_t>(divideByGain(d, g));
  return low < 0 ? 0 : static_cast<uint16_t>(low);
}

// Running mean with n earlier samples, (n × mean + sample + (n + 1) / 2) /
// (n + 1) in unsigned 32-bit arithmetic, kept as 16 bits.
int16_t runningMean(int16_t mean, int32_t sample, int32_t n) {
  const auto count = static_cast<uint32_t>(n);
  const uint32_t sum = count * static_cast<uint32_t>(mean) + static_cast<uint32_t>(sample) + (count + 1) / 2;
  return static_cast<int16_t>(sum / (count + 1));
}

struct WorkBuffers {
  int16_t* profile = nullptr;
  AlgImage* profileCorrected = nullptr;  // t
  AlgImage* median = nullptr;            // median of t, later the smoothed corr
  AlgImage* gainCorrected = nullptr;     // corr
  int32_t* ratio = nullptr;

  bool obtain(bool teach) {
    profile = static_cast<int16_t*>(alg_malloc(kFramePixels * sizeof(int16_t)));
    if (profile == nullptr) return false;
    if (!teach) return true;
    profileCorrected = createImage(kFrameWidth, kFrameHeight, 2);
    median = createImage(kFrameWidth, kFrameHeight, 2);
    gainCorrected = createImage(kFrameWidth, kFrameHeight, 2);
    ratio = static_cast<int32_t*>(alg_malloc(kFramePixels * sizeof(int32_t)));
    return profileCorrected != nullptr && median != nullptr && gainCorrected != nullptr && ratio != nullptr;
  }

  ~WorkBuffers() {
    alg_free(profile);
    releaseImageRef(&profileCorrected);
    releaseImageRef(&median);
    releaseImageRef(&gainCorrected);
    alg_free(ratio);
  }
};

void startModelOver(PreProcessState* state) {
  for (int32_t i = 0; i < kFramePixels; ++i) {
    state->gainMap[i] = kOneQ13;
    state->localGain[i] = kOneQ13;
    state->response[i] = 0;
  }
  state->learnCount = 0;
}

// Teaches the frame to the model and writes corrected; p is the frame's
// (signed) gain profile and is repaired at defects. False, before the model
// is taught, when the smoothing finds no working memory.
bool teachAndCorrect(const uint16_t* frame, PreProcessState* state, int16_t* p, WorkBuffers& work) {
  const int16_t* background = state->background;
  auto* t = static_cast<int16_t*>(work.profileCorrected->data);
  auto* m = static_cast<int16_t*>(work.median->data);
  auto* corr = static_cast<int16_t*>(work.gainCorrected->data);
  int32_t* ratio = work.ratio;

  // Profile-corrected frame and its median; isolated defects get the
  // profile gain that maps them onto their median.
  for (int32_t i = 0; i < kFramePixels; ++i)
    t[i] = static_cast<int16_t>(divideByGain(differenceQ13(frame, background, i), p[i]));
  median3x3(work.profileCorrected, work.median);
  for (int32_t i = 0; i < kFramePixels; ++i) {
    const int32_t distance = t[i] - m[i];
    if ((distance > kDefectDistance || distance < -kDefectDistance) && t[i] != 0 && m[i] != 0) {
      // |p × t| < 2^30 here, but the rounding term and the Q13 quotient are
      // defined in 64 bits.
      const int64_t repaired = (int64_t{p[i]} * t[i] + shiftRightFloor(int32_t{m[i]}, 1)) / m[i];
      p[i] = static_cast<int16_t>(repaired);
    }
  }

  // Ratios to the profile (their mean sets the response scale) and to the
  // profile times the slow gain. A ratio may reach |d| where p is 0, so
  // their sum is taken in 64 bits.
  int64_t ratioSum = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    const int32_t d = differenceQ13(frame, background, i);
    ratio[i] = divideByGain(d, p[i]);
    ratioSum += ratio[i];
    corr[i] = static_cast<int16_t>(divideByGain(d, profileTimesGainMap(p[i], state->gainMap[i])));
  }
  const int64_t meanRatio = (ratioSum + kFramePixels / 2) / kFramePixels;
  const int64_t scale =
      meanRatio == 0 ? kOneQ13 : (kResponseLevelQ13 + shiftRightFloor(meanRatio, 1)) / meanRatio;

  // Smoothed neighbourhood of corr, smoothed in place on a copy. Without
  // it every pixel would teach localGain the neutral 8192, so a shortage
  // there refuses the frame instead.
  alg_memcpy(m, corr, kFramePixels * sizeof(int16_t));
  if (!smoothImage(work.median, work.median, makePoint(-1, -1), kFrameKernel)) return false;
  const int16_t* s = m;

  const int32_t n = state->learnCount;
  if (n == 0)
    for (int32_t i = 0; i < kFramePixels; ++i) state->localGain[i] = kOneQ13;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    // |corr × 8192| < 2^28: exact in 32 bits.
    const int32_t rel = s[i] == 0 ? kOneQ13 : (shiftRightFloor(int32_t{s[i]}, 1) + corr[i] * kOneQ13) / s[i];
    if (rel >= kOneQ13 - kLocalGainWindow && rel <= kOneQ13 + kLocalGainWindow)
      state->localGain[i] = runningMean(state->localGain[i], rel, n);
  }
  state->learnCount = n + 1 < kMaxLearnCount ? n + 1 : kMaxLearnCount;

  // The output uses the new localGain with the gainMap of before this frame.
  for (int32_t i = 0; i < kFramePixels; ++i) {
    const int16_t g = pixelGain(state->localGain[i], p[i], state->gainMap[i]);
    state->corrected[i] = correctedSample(differenceQ13(frame, background, i), g);
  }

  const int32_t count = state->responseCount;
  int32_t responseSum = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    // |scale| ≤ 2000 × 8192 and |ratio| < 2^30: the product needs 64 bits.
    const auto v = static_cast<int32_t>(shiftRightFloor(scale * ratio[i] + kHalfQ13, 13));
    if (v >= kMinResponseSample && v <= kMaxResponseSample)
      state->response[i] = runningMean(state->response[i], v, count);
    responseSum += state->response[i];
  }
  state->responseCount = count + 1 < kMaxResponseCount ? count + 1 : kMaxResponseCount;

  if (state->responseCount >= kGainMapFromCount) {
    const int32_t meanResponse = (responseSum + kFramePixels / 2) / kFramePixels;
    for (int32_t i = 0; i < kFramePixels; ++i) {
      const int64_t scaled = int64_t{state->response[i]} * kOneQ13;
      const int64_t gain =
          meanResponse == 0 ? scaled : (shiftRightFloor(meanResponse, 1) + scaled) / meanResponse;
      state->gainMap[i] = static_cast<uint16_t>(gain);
    }
  }
  return true;
}

}  // namespace

int32_t flatFieldCorrect(const uint16_t* frame, PreProcessState* state, bool invert, bool offsetMode) {
  // The teaching decision needs no memory; everything else is obtained
  // before the state is touched, so a failure leaves it as it was.
  const bool teach = countChangedPixels(frame, state->background, invert, offsetMode) == 1;
  WorkBuffers work;
  if (!work.obtain(teach)) return 0;

  if (state->responseCount == 0) startModelOver(state);
  int16_t* p = work.profile;
  gainProfile(frame, p, state->background);
  if (invert)
    for (int32_t i = 0; i < kFramePixels; ++i) p[i] = static_cast<int16_t>(-p[i]);

  if (teach) {
    if (!teachAndCorrect(frame, state, p, work)) return 0;
  } else {
    for (int32_t i = 0; i < kFramePixels; ++i) {
      const int16_t g = pixelGain(state->localGain[i], p[i], state->gainMap[i]);
      state->corrected[i] = correctedSample(differenceQ13(frame, state->background, i), g);
    }
  }
  return 1;
}
