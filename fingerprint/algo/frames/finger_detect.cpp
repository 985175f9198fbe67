/*
 * Decides from single frames whether a finger has arrived or left, and maintains the background
 * those decisions rest on. Each check repairs the frame, takes its level and asks the cover
 * measures for texture; only without texture does it consider re-taking the background or moving
 * state->convergence. isFingerDown raises convergence to 2 after enough quiet frames, and
 * isFingerUp sets it to 1 once the finger is gone, which selects the shorter path in both checks.
 * The measures pass their whole-frame result on through state->delta64.
 */
#include "frames/finger_detect.h"

#include "alg_api.h"
#include "frames/finger_detect_cover.h"
#include "frames/preprocess.h"
#include "frames/preprocess_steps.h"

namespace {

// Quiet frames counted by isFingerDown since the last (re)initialisation.
int32_t quietFrames = 0;

constexpr int32_t kInternalChangeThreshold = 1000;

// Re-takes the background from frame through preProcess with a mode word
// of its own, so the caller's stays as it is.
void retakeBackground(uint16_t* frame, PreProcessState* state, int32_t modeWord) {
  int32_t m = modeWord;
  preProcess(frame, kRawFrameBytes, state, kPreProcessInvert, &m, kInternalChangeThreshold, 0);
}

// Both ends are included: 10 passes and 11 does not, which matches coverMeasure64 reporting a
// finger only above 10.
bool withinWholeFrameBand(int32_t delta) { return delta >= -kWholeFrameDelta && delta <= kWholeFrameDelta; }

}  // namespace

void resetQuietFrameCount() { quietFrames = 0; }

int32_t isFingerDown(uint16_t* frame, PreProcessState* state, int32_t* mode, int32_t confirmCount) {
  if (frame == nullptr || state == nullptr || mode == nullptr) return ALG_LOW_QUALITY;
  repairFrame(frame, kFrameHeight, kFrameWidth);
  const int32_t level = frameLevel(frame);
  if (state->convergence == 1) return coverMeasure32(state, frame, mode, kDownQuadrantThreshold);

  CoverReading quadrants = CoverReading::kMeasured;
  CoverReading whole = CoverReading::kMeasured;
  const int32_t r = coverMeasure32(state, frame, mode, kDownQuadrantThreshold, &quadrants);
  coverMeasure64(state, frame, mode, &whole);  // refreshes delta64 only
  if (r == ALG_FINGER_PRESENT) return ALG_FINGER_PRESENT;
  // Without its measures the frame neither re-initialises nor counts.
  if (quadrants == CoverReading::kNoMemory || whole == CoverReading::kNoMemory) return 0;
  // With meanLevel 150, level 161 re-takes the background and 160 does not. A frame above 220 is
  // not used as background and goes on to the quiet count instead.
  if (level - state->meanLevel > kDownLevelJump && level <= kMaxReinitLevel) {
    retakeBackground(frame, state, kModeBaselineKeepConvergence);
    return 0;
  }
  if (state->convergence != 2 && quietFrames <= confirmCount) {
    ++quietFrames;
    // With confirmCount 3, the third quiet frame since the count restarted sets convergence to 2,
    // and counting then stops.
    if (quietFrames == confirmCount) state->convergence = 2;
  }
  return 0;
}

int32_t isFingerUp(uint16_t* frame, PreProcessState* state, int32_t* mode) {
  if (frame == nullptr || state == nullptr || mode == nullptr) return ALG_LOW_QUALITY;
  repairFrame(frame, kFrameHeight, kFrameWidth);
  const int32_t level = frameLevel(frame);
  CoverReading reading = CoverReading::kMeasured;
  // The threshold is half that of isFingerDown, so a finger already detected is held on weaker
  // texture and does not flicker at the limit.
  if (coverMeasure32(state, frame, mode, kUpQuadrantThreshold, &reading) == ALG_FINGER_PRESENT)
    return ALG_FINGER_PRESENT;
  // Without its measures the frame changes nothing: a stale delta64 must
  // not declare the finger gone.
  if (reading == CoverReading::kNoMemory) return 0;

  if (state->convergence == 1) {
    if (level > state->meanLevel + kUpRelearnLevel) {
      coverMeasure64(state, frame, mode, &reading);
      if (reading != CoverReading::kNoMemory && withinWholeFrameBand(state->delta64))
        retakeBackground(frame, state, kModeBackgroundOnly);
    }
    return 0;
  }

  coverMeasure64(state, frame, mode, &reading);
  if (reading == CoverReading::kNoMemory) return 0;
  // The whole frame still differs from its baseline, so convergence stays as it is; only a
  // brighter frame, up to level 220, refreshes the background.
  if (!withinWholeFrameBand(state->delta64)) {
    if (state->meanLevel < level && level <= kMaxReinitLevel)
      retakeBackground(frame, state, kModeBaselineKeepConvergence);
    return 0;
  }
  // A frame darker than the background by more than upMargin is not yet taken as a release.
  if (state->meanLevel - level > state->upMargin) return 0;
  if (state->meanLevel < level) retakeBackground(frame, state, kModeBaselineKeepConvergence);
  state->convergence = 1;
  return 0;
}
