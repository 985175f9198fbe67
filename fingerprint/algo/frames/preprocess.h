// preProcess: one raw 80 × 80 sensor frame (12-bit samples in 16-bit words)
// to the 8-bit enhanced images and the difference map that quality grading,
// feature extraction and enrolment work on, keeping the calibration in the
// caller's PreProcessState.
//
// A (re)initialisation takes the frame as the new background and empties
// the flat-field model; every other frame writes diffMap, is flat-field
// corrected and contrast-stretched into enhanced and, while the model is
// young (learnCount ≤ 10), into the level-normalised enhancedNorm; once it
// has matured, a row-normalised candidate may replace a banded enhanced
// (enhanced_refresh.h).
#ifndef FINGERPRINT_ALGO_FRAMES_PREPROCESS_H_
#define FINGERPRINT_ALGO_FRAMES_PREPROCESS_H_

#include <cstdint>

#include "preprocess_state.h"

// Bytes of one raw frame.
inline constexpr int32_t kRawFrameBytes = kFramePixels * 2;

// Flags word.
inline constexpr int32_t kPreProcessInvert = 1;      // a finger lowers the samples
inline constexpr int32_t kPreProcessOffsetMode = 2;  // background kept as an offset pattern
inline constexpr int32_t kPreProcessUnsmoothed = 4;  // enhance without smoothing, no candidate

// Mode words. kModeBaselineKeepConvergence also keeps convergence;
// kModeBackgroundOnly keeps the spectral baselines and convergence. Any
// other value is a normal frame.
inline constexpr int32_t kModeInitialise = 0;               // convergence 0
inline constexpr int32_t kModeInitialiseFingerGone = -1;    // convergence 1
inline constexpr int32_t kModeBackgroundOnly = 2;
inline constexpr int32_t kModeBaselineKeepConvergence = 3;
inline constexpr int32_t kModeNormalFrame = 1;

// While learnCount is at most this, enhancedNorm is rebuilt (and the caller
// works on it); above it, candidate and the refresh take over.
inline constexpr int32_t kYoungModelLearnCount = 10;

// frame: 80 × 80 unsigned samples, repaired in place (repairFrame) when the
// call succeeds; bytes: its size, at least 12,800 (only 12,800 are read and
// written). mode: the caller's mode word; 0, −1, 2 and 3 (re)initialise and
// are then set to 1. flags: the bits above. changeThreshold and refresh (1
// to run it) steer the refresh of enhanced; it is skipped with
// kPreProcessUnsmoothed, whose frames build no candidate.
//
// (Re)initialisation: meanLevel = (Σ frame / 6400) >> 4, upMargin 8,
// responseCount = learnCount = 0, gainMap 8192, diffMap 0, background from
// learnBackground (frame_background.h); modes 0, −1 and 3 also take the
// spectral baselines (finger_detect_cover.h) and mode 0 sets convergence 0,
// −1 sets it 1. Every (re)initialisation restarts the quiet-frame count of
// isFingerDown.
//
// Returns ALG_OK; ALG_BAD_PARAM when frame, state or mode is null or bytes
// is below 12,800; ALG_NO_MEMORY when working memory cannot be obtained:
// about 13 KB of its own at a (re)initialisation, plus that of the spectral
// baselines; on a normal frame about 140 KB of its own (a copy of the
// whole state among it, to restore it by) plus that of the flat-field
// step, the smoothings and the refresh, any of which failing refuses the
// frame. On both errors neither the frame, the state nor the mode word has
// changed.
int32_t preProcess(uint16_t* frame, int32_t bytes, PreProcessState* state, int32_t flags, int32_t* mode,
                   int32_t changeThreshold, int32_t refresh);

#endif  // FINGERPRINT_ALGO_FRAMES_PREPROCESS_H_
