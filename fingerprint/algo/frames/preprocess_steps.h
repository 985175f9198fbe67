// The simple per-pixel steps of frame preprocessing: repairing the sensor's
// badly read lines, the background-difference map and the two level
// normalisations. Frames are row-major 16-bit samples, rows of w.
#ifndef FINGERPRINT_ALGO_FRAMES_PREPROCESS_STEPS_H_
#define FINGERPRINT_ALGO_FRAMES_PREPROCESS_STEPS_H_

#include <cstdint>

#include "preprocess_state.h"

// Repairs an h × w frame in place, in this order: when w > 2, row 0 takes
// row 1's values and row h − 1 row h − 2's in columns 1 .. w − 2; when
// w ≥ 2, every row's column 0 takes column 1's value and column w − 1
// column w − 2's (so a corner ends with its diagonal neighbour's value);
// then rows 19, 39 and 59 become (above + below) >> 1 per column (unsigned,
// so the sum of two 16-bit samples fits and the shift truncates). A fixed
// row whose lower neighbour lies outside the frame (h < 61 for row 59) is
// left alone. A null frame does nothing.
void repairFrame(uint16_t* frame, int32_t h, int32_t w);

// (Σ of the 6400 samples / 6400) >> 4: the frame's mean in 8-bit units.
// The sum of 6400 16-bit samples fits 31 bits.
int32_t frameLevel(const uint16_t* frame);

// state->diffMap[i] = |background[i] − frame[i]| >> 4 over the 6400 pixels,
// both read as signed 16 bits, stored as the low 8 bits (a difference of
// 4096 or more wraps). A null argument does nothing.
void backgroundDiff(const uint16_t* frame, PreProcessState* state);

// Level shifts of an 80 × 80 image (no scaling): every row (normalizeRows)
// or column (normalizeCols) gets 5000 − its mean added modulo 2^16, the mean
// being the unsigned sum of its 80 samples / 80, truncating. dst may be src.
void normalizeRows(const uint16_t* src, uint16_t* dst);
void normalizeCols(const uint16_t* src, uint16_t* dst);

#endif  // FINGERPRINT_ALGO_FRAMES_PREPROCESS_STEPS_H_
