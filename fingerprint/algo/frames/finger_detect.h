// Finger-down and finger-up detection on raw 80 × 80 frames against the
// background kept by preProcess: a finger shows as ridge texture, so both
// checks compare spectral cover measures (finger_detect_cover.h) with their
// baselines, and both keep the background fresh when the frame's level
// moves without texture.
//
// Frame level: (Σ of the 6400 samples / 6400) >> 4, compared with
// meanLevel, the same quantity of the background.
#ifndef FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_H_
#define FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_H_

#include <cstdint>

#include "preprocess_state.h"

// Quadrant thresholds of the two checks.
inline constexpr int32_t kDownQuadrantThreshold = 40;
inline constexpr int32_t kUpQuadrantThreshold = 20;
// isFingerDown re-initialises when the level rises more than this above
// meanLevel (up to kMaxReinitLevel) without texture.
inline constexpr int32_t kDownLevelJump = 10;
inline constexpr int32_t kMaxReinitLevel = 220;
// isFingerUp, finger already gone, re-learns the background once the level
// is more than this above meanLevel.
inline constexpr int32_t kUpRelearnLevel = 4;

// ALG_FINGER_PRESENT when a finger covers the sensor, else 0. frame is
// repaired in place; mode is the caller's mode word (at 0, −1 or 3 the
// measures take baselines and the answer is 0). While convergence is 1 the
// answer comes from the quadrants alone. Otherwise a frame whose level rose
// by more than 10 (to at most 220) without texture re-initialises the
// background (mode 3, convergence and *mode kept), and every other quiet
// frame counts towards confirmCount, at which convergence becomes 2.
// Returns ALG_LOW_QUALITY for a null frame, state or mode, changing
// nothing; 0 when working memory runs out.
int32_t isFingerDown(uint16_t* frame, PreProcessState* state, int32_t* mode, int32_t confirmCount);

// ALG_FINGER_PRESENT while the finger still covers the sensor, 0 when it
// has gone (convergence then becomes 1, and the background is re-taken
// from a frame brighter than it). With convergence already 1, a frame more
// than 4 levels brighter whose whole-frame measure is within ±10 of its
// baseline re-learns the background (mode 2). ALG_LOW_QUALITY and memory
// as for isFingerDown.
int32_t isFingerUp(uint16_t* frame, PreProcessState* state, int32_t* mode);

// Restarts the process-wide quiet-frame count of isFingerDown; preProcess
// calls it at every (re)initialisation.
void resetQuietFrameCount();

#endif  // FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_H_
