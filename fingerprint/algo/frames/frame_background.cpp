#include "frames/frame_background.h"

namespace {

constexpr int32_t kMaxSample = 4095;

}  // namespace

int32_t learnBackground(const uint16_t* frame, PreProcessState* state, bool invert, bool offsetMode) {
  int32_t sum = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) sum += frame[i];
  const int32_t mean = (sum + kFramePixels / 2) / kFramePixels;
  // The offset form centres the pattern on the level a finger moves away
  // from: full scale when touching lowers the samples (invert), 0 otherwise.
  const int32_t level = !offsetMode ? 0 : invert ? kMaxSample - mean : -mean;
  for (int32_t i = 0; i < kFramePixels; ++i)
    state->background[i] = static_cast<int16_t>(frame[i] + level);
  return 1;
}

int32_t countChangedPixels(const uint16_t* frame, const int16_t* background, bool invert, bool offsetMode) {
  int32_t count = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    const int32_t v = frame[i];
    bool changed;
    if (!offsetMode) {
      const int32_t delta = v - background[i];
      changed = delta > kChangedPixelDelta || delta < -kChangedPixelDelta;
    } else if (invert) {
      changed = v <= kMaxSample - kOffsetCoveredMargin;
    } else {
      changed = v >= kOffsetCoveredMargin;
    }
    if (changed) ++count;
  }
  return count > kTeachPixelCount ? 1 : 0;
}
