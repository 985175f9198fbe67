// Adaptive flat-field correction of background-subtracted frames.
//
// Each frame's difference from the background, d = (frame − background) ×
// 8192, is divided by a per-pixel Q13 gain g made of three factors: the
// frame's own row-and-column gain profile p (gainProfile), the slow
// per-pixel gainMap (the long-run response of each pixel relative to the
// frame mean, from up to 400 frames, used from the 8th) and localGain (the
// short-run response relative to the smoothed neighbourhood, from up to 30
// frames, samples more than 327/8192 from 1.0 ignored). Frames on which most
// pixels changed (a finger covers the sensor) also teach the two maps, and
// isolated defects (more than 600 from their 3 × 3 median) are pulled onto
// their median in the frame being corrected.
#ifndef FINGERPRINT_ALGO_FRAMES_FLAT_FIELD_H_
#define FINGERPRINT_ALGO_FRAMES_FLAT_FIELD_H_

#include <cstdint>

#include "preprocess_state.h"

inline constexpr int32_t kMaxResponseCount = 400;
inline constexpr int32_t kMaxLearnCount = 30;
// gainMap follows response once this many frames were averaged into it.
inline constexpr int32_t kGainMapFromCount = 8;
// Normalised responses are averaged in only within 401 .. 3599 (mean 2000).
inline constexpr int32_t kResponseLevel = 2000;
inline constexpr int32_t kMinResponseSample = 401;
inline constexpr int32_t kMaxResponseSample = 3599;
// localGain samples are averaged in only within 8192 ± 327.
inline constexpr int32_t kLocalGainWindow = 327;
// A profile-corrected pixel further than this from its 3 × 3 median is a defect.
inline constexpr int32_t kDefectDistance = 600;

// Writes state->corrected for the 80 × 80 frame (unsigned samples, rows of
// 80) against state->background and, when countChangedPixels says the frame
// teaches, updates localGain, learnCount, response, responseCount and
// gainMap. responseCount 0 first starts the model over (gainMap and
// localGain 8192, response and learnCount 0). invert: a finger lowers the
// samples (negates the profile); offsetMode: the background holds the offset
// form (see frame_background.h).
//
// Formats: d is Q13 counts, exact in 32 bits (|frame − background| < 2^17);
// p, gainMap, localGain and g are Q13 gains read as signed 16 bits;
// corrected is counts, the low 16 bits of (d + (g >> 1)) / g (or of d when
// g is 0) read as signed, negatives 0. Divisions truncate toward zero;
// halving a divisor is a floor shift. 64 bits where a Q13 product or a sum
// can leave 32 bits: the defect repair, the mean-ratio scale and the scaled
// responses, the gainMap rewrite, the sum of the ratios (a ratio reaches
// |d| where p is 0) and the g product (it fits 32 bits while localGain stays
// within 7865 .. 8519, as this function keeps it; 64 bits keep any other
// state defined). The running means of localGain and response are unsigned
// 32-bit and keep 16 bits.
//
// Returns 1. Returns 0, leaving the state untouched, when its working
// memory (77 KB through the hooks when teaching, 12.8 KB otherwise)
// cannot be obtained. Returns 0 also when the smoothing's own memory is
// missing on a teaching frame: nothing is taught and corrected is not
// written, but an empty model (responseCount 0) has already been started
// over; a caller that must keep the state keeps its own copy.
int32_t flatFieldCorrect(const uint16_t* frame, PreProcessState* state, bool invert, bool offsetMode);

#endif  // FINGERPRINT_ALGO_FRAMES_FLAT_FIELD_H_
