#include "frames/preprocess.h"

#include "alg_api.h"
#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "core/q_format.h"
#include "fourier/enhanced_refresh.h"
#include "frames/flat_field.h"
#include "frames/frame_background.h"
#include "frames/finger_detect.h"
#include "frames/finger_detect_cover.h"
#include "frames/preprocess_steps.h"
#include "frames/preprocess_stretch.h"
#include "features/smooth_image.h"

namespace {

constexpr int32_t kUpMargin = 8;
constexpr uint16_t kNeutralGain = kOneQ13;
constexpr size_t kFrameBytes = kFramePixels * sizeof(uint16_t);

// Everything preProcess needs, obtained before anything is changed.
struct Workspace {
  uint16_t* work = nullptr;      // the repaired frame
  uint16_t* envelope = nullptr;  // stretchToU8's two envelopes
  AlgImage* image = nullptr;     // a 16-bit image to normalise and smooth
  // The caller's state as it was: the inner steps' own memory may run out
  // after the state was changed, and the frame is then refused whole.
  PreProcessState* saved = nullptr;

  bool obtain(bool normalFrame) {
    work = static_cast<uint16_t*>(alg_malloc(kFrameBytes));
    if (work == nullptr || !normalFrame) return work != nullptr;
    envelope = static_cast<uint16_t*>(alg_malloc(2 * kFrameBytes));
    image = createImage(kFrameWidth, kFrameHeight, 2);
    saved = static_cast<PreProcessState*>(alg_malloc(sizeof(PreProcessState)));
    return envelope != nullptr && image != nullptr && saved != nullptr;
  }

  ~Workspace() {
    alg_free(work);
    alg_free(envelope);
    releaseImageRef(&image);
    alg_free(saved);
  }
};

bool isReinitialisation(int32_t mode) {
  return mode == kModeInitialise || mode == kModeInitialiseFingerGone || mode == kModeBackgroundOnly ||
         mode == kModeBaselineKeepConvergence;
}

// Steps of a (re)initialisation; the baselines are read first, so that a
// shortage of memory there changes nothing.
int32_t reinitialise(uint16_t* frame, const uint16_t* work, PreProcessState* state, int32_t flags,
                     int32_t* mode) {
  const int32_t m = *mode;
  int32_t quadrants[kQuadrants];
  int32_t whole = 0;
  CoverReading quadrantReading = CoverReading::kSparse;
  CoverReading wholeReading = CoverReading::kSparse;
  if (m != kModeBackgroundOnly) {
    quadrantReading = readQuadrantMeasures(work, quadrants);
    wholeReading = readWholeMeasure(work, &whole);
    if (quadrantReading == CoverReading::kNoMemory || wholeReading == CoverReading::kNoMemory)
      return ALG_NO_MEMORY;
  }

  alg_memcpy(frame, work, kFrameBytes);
  state->meanLevel = frameLevel(work);
  state->upMargin = kUpMargin;
  state->responseCount = 0;
  state->learnCount = 0;
  if (m == kModeInitialise) state->convergence = 0;
  if (m == kModeInitialiseFingerGone) state->convergence = 1;
  if (quadrantReading == CoverReading::kMeasured)
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = quadrants[q];
  if (wholeReading == CoverReading::kMeasured) state->baseline64 = whole;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    state->gainMap[i] = kNeutralGain;
    state->background[i] = 0;
    state->diffMap[i] = 0;
  }
  learnBackground(work, state, (flags & kPreProcessInvert) != 0, (flags & kPreProcessOffsetMode) != 0);
  resetQuietFrameCount();
  *mode = kModeNormalFrame;
  return ALG_OK;
}

// S(src) stretched into dst: src is copied into the workspace image and,
// unless unsmoothed, smoothed with the frame kernel. False, dst untouched,
// when the smoothing finds no working memory.
bool enhance(const uint16_t* src, uint8_t* dst, const PreProcessState* state, Workspace& ws, bool smooth) {
  auto* image = static_cast<uint16_t*>(ws.image->data);
  if (image != src) alg_memcpy(image, src, kFrameBytes);
  if (smooth && !smoothImage(ws.image, ws.image, makePoint(-1, -1), kFrameKernel)) return false;
  stretchToU8(ws.work, state->background, image, dst, kFrameHeight, kFrameWidth, true, ws.envelope);
  return true;
}

// The steps of a normal frame; false as soon as one finds no working
// memory, with the state then partly changed.
bool runNormalFrame(PreProcessState* state, int32_t flags, int32_t changeThreshold, int32_t refresh,
                    Workspace& ws) {
  if (flatFieldCorrect(ws.work, state, (flags & kPreProcessInvert) != 0, (flags & kPreProcessOffsetMode) != 0) != 1)
    return false;
  backgroundDiff(ws.work, state);

  auto* image = static_cast<uint16_t*>(ws.image->data);
  const bool unsmoothed = (flags & kPreProcessUnsmoothed) != 0;
  const bool matured = state->learnCount > kYoungModelLearnCount;
  if (!enhance(state->corrected, state->enhanced, state, ws, !unsmoothed)) return false;
  if (unsmoothed) {
    normalizeCols(state->corrected, image);
    if (!enhance(image, state->enhancedNorm, state, ws, false)) return false;
  } else if (!matured) {
    normalizeCols(state->corrected, image);
    normalizeRows(image, image);
    if (!enhance(image, state->enhancedNorm, state, ws, true)) return false;
  } else if (refresh == 1) {
    normalizeRows(state->corrected, image);
    if (!enhance(image, state->candidate, state, ws, true)) return false;
  }
  state->changed = 0;
  if (refresh == 1 && matured && !unsmoothed)
    return refreshEnhanced(state->enhanced, state->candidate, changeThreshold, &state->changed);
  return true;
}

// A normal frame changes the caller's frame only once every step has
// succeeded, and a shortage in any step restores the state as it was.
int32_t processNormalFrame(uint16_t* frame, PreProcessState* state, int32_t flags, int32_t changeThreshold,
                           int32_t refresh, Workspace& ws) {
  alg_memcpy(ws.saved, state, sizeof(PreProcessState));
  if (!runNormalFrame(state, flags, changeThreshold, refresh, ws)) {
    alg_memcpy(state, ws.saved, sizeof(PreProcessState));
    return ALG_NO_MEMORY;
  }
  alg_memcpy(frame, ws.work, kFrameBytes);
  return ALG_OK;
}

}  // namespace

int32_t preProcess(uint16_t* frame, int32_t bytes, PreProcessState* state, int32_t flags, int32_t* mode,
                   int32_t changeThreshold, int32_t refresh) {
  if (frame == nullptr || state == nullptr || mode == nullptr || bytes < kRawFrameBytes) return ALG_BAD_PARAM;
  const bool normalFrame = !isReinitialisation(*mode);
  Workspace ws;
  if (!ws.obtain(normalFrame)) return ALG_NO_MEMORY;
  alg_memcpy(ws.work, frame, kFrameBytes);
  repairFrame(ws.work, kFrameHeight, kFrameWidth);
  if (!normalFrame) return reinitialise(frame, ws.work, state, flags, mode);
  return processNormalFrame(frame, state, flags, changeThreshold, refresh, ws);
}
