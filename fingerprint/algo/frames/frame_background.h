// The background (no-finger) frame of the flat-field model: learning it at
// (re)initialisation and deciding whether a later frame departs from it
// enough, over most of the sensor, to be a finger that may teach the model.
//
// Frames are 80 × 80 unsigned 16-bit samples (12-bit sensor values), rows of
// 80. The background is stored either as the raw frame or, in offset mode,
// as its fixed pattern around a constant level.
#ifndef FINGERPRINT_ALGO_FRAMES_FRAME_BACKGROUND_H_
#define FINGERPRINT_ALGO_FRAMES_FRAME_BACKGROUND_H_

#include <cstdint>

#include "preprocess_state.h"

// A pixel differs from the background when |frame − background| exceeds
// this (raw background form).
inline constexpr int32_t kChangedPixelDelta = 100;
// Offset form: a pixel counts as covered when it lies this far inside the
// 12-bit range on the side a finger moves it to (≤ 4084 inverted, ≥ 11).
inline constexpr int32_t kOffsetCoveredMargin = 11;
// A frame teaches when more than this many of the 6400 pixels changed (80 %).
inline constexpr int32_t kTeachPixelCount = 5125;

// Stores frame as state->background: unchanged with offsetMode clear;
// otherwise as v + 4095 − mean (invert) or v − mean, mean = (Σ v + 3200) /
// 6400 rounded to nearest. Σ v ≤ 6400 × 65535 fits 32 bits; each stored
// value keeps the low 16 bits (wraps only for samples beyond 12 bits).
// Returns 1.
int32_t learnBackground(const uint16_t* frame, PreProcessState* state, bool invert, bool offsetMode);

// 1 when more than kTeachPixelCount pixels changed, else 0. Changed means:
// offsetMode clear, |frame − background| > 100 (frame unsigned, background
// signed, exact in 32 bits); offset mode with invert, frame ≤ 4084; offset
// mode without invert, frame ≥ 11 (background unused).
int32_t countChangedPixels(const uint16_t* frame, const int16_t* background, bool invert, bool offsetMode);

#endif  // FINGERPRINT_ALGO_FRAMES_FRAME_BACKGROUND_H_
