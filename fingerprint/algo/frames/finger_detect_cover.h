// Spectral cover measures of a raw frame: how much ridge texture the frame
// shows, against baselines taken when the background was (re)initialised.
// The frame is narrowed to 8 bits (sample >> 4, low 8 bits kept), resampled
// to 64 × 64 (finger_detect_resample.h) and measured whole with the 64-point
// spectral measure, or per 32 × 32 quadrant (top-left, top-right,
// bottom-left, bottom-right) with the 32-point one (fourier_measures.h).
#ifndef FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_COVER_H_
#define FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_COVER_H_

#include <cstdint>

#include "preprocess_state.h"

inline constexpr int32_t kQuadrants = 4;
// A frame with at least this many zero samples (more than 51 %) is never
// measured: both measures answer 0 and store nothing.
inline constexpr int32_t kSparseZeroSamples = 3264;
// coverMeasure32 reports a finger when at least this many quadrants changed.
inline constexpr int32_t kChangedQuadrantsForFinger = 2;
// coverMeasure64 reports a finger when delta64 exceeds this.
inline constexpr int32_t kWholeFrameDelta = 10;

enum class CoverReading { kMeasured, kSparse, kNoMemory };

// True for the mode words at which the measures take baselines instead of
// judging (0, −1 and 3).
bool takesCoverBaselines(int32_t mode);

// The four quadrant measures, or the whole-frame measure, of the 80 × 80
// frame. Nothing is written unless the reading is kMeasured.
CoverReading readQuadrantMeasures(const uint16_t* frame, int32_t measures[kQuadrants]);
CoverReading readWholeMeasure(const uint16_t* frame, int32_t* measure);

// At a baseline mode word: stores the quadrant measures as quadBaseline and
// returns 0. Otherwise returns ALG_FINGER_PRESENT when two or more quadrant
// measures exceed their baselines by more than threshold, else 0. Returns
// ALG_LOW_QUALITY for a null argument; 0, storing nothing, for a sparse
// frame or when working memory (about 50 KB) runs out. reading, when not
// null, receives how the frame was read (left alone for a null argument).
int32_t coverMeasure32(PreProcessState* state, const uint16_t* frame, const int32_t* mode, int32_t threshold,
                       CoverReading* reading = nullptr);

// At a baseline mode word: stores the whole-frame measure as baseline64 and
// returns 0. Otherwise sets delta64 = measure − baseline64 and returns
// ALG_FINGER_PRESENT when it exceeds 10, else 0. ALG_LOW_QUALITY and 0 as
// for coverMeasure32; reading likewise.
int32_t coverMeasure64(PreProcessState* state, const uint16_t* frame, const int32_t* mode,
                       CoverReading* reading = nullptr);

#endif  // FINGERPRINT_ALGO_FRAMES_FINGER_DETECT_COVER_H_
