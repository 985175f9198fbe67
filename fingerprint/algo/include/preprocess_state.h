// PreProcessState: the calibration and detection state of frame
// preprocessing. The trusted application owns the record and hands it by
// pointer to the library, which fills and reads it; nothing in it needs an
// initial value as long as the first frame is a full (re)initialisation.
//
// Maps are 80 × 80, row-major, 6400 entries. Gains are Q13 (8192 = 1.0).
#ifndef FINGERPRINT_ALGO_PREPROCESS_STATE_H_
#define FINGERPRINT_ALGO_PREPROCESS_STATE_H_

#include <cstdint>

#include "frame_geometry.h"

struct PreProcessState {
  int32_t responseCount;  // frames averaged into response, 0 .. 400; 0: empty flat-field model
  int32_t learnCount;     // frames averaged into localGain, 0 .. 30
  int32_t changed;        // 2 when this frame's refresh replaced enhanced, else 0
  int32_t meanLevel;      // frame level at (re)initialisation
  int32_t upMargin;       // finger-up margin
  int32_t convergence;    // 0 unconfirmed, 2 confirmed background, 1 finger left
  int32_t quadBaseline[4];  // spectral measures of the four 32 × 32 quadrants at (re)initialisation
  int32_t baseline64;     // 64-point spectral measure at (re)initialisation
  int32_t delta64;        // last 64-point measure minus baseline64
  uint8_t enhanced[kFramePixels];      // first enhanced image
  uint8_t enhancedNorm[kFramePixels];  // enhanced image after level normalisation
  uint8_t candidate[kFramePixels];     // row-normalised image offered to the refresh
  uint8_t diffMap[kFramePixels];       // |background − frame| >> 4 of the last frame
  uint16_t gainMap[kFramePixels];      // Q13 slow per-pixel gain
  int16_t background[kFramePixels];    // no-finger frame, or its offset form
  int16_t localGain[kFramePixels];     // Q13 response relative to the smoothed neighbourhood
  int16_t response[kFramePixels];      // running mean of the normalised per-pixel response
  uint16_t corrected[kFramePixels];    // flat-field-corrected last frame
};

#endif  // FINGERPRINT_ALGO_PREPROCESS_STATE_H_
