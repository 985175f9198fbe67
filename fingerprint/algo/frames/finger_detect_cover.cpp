/*
 * Turns a raw frame into spectral texture measures and judges them against the baselines in
 * PreProcessState. The read functions reject sparse frames before allocating, build the 64 × 64
 * view, measure it and free it, touching no state. The coverMeasure functions call them and,
 * depending on the mode word, either store the result as a baseline or compare with the stored
 * one. Baselines must therefore have been taken before a comparison means anything.
 */
#include "frames/finger_detect_cover.h"

#include "alg_api.h"
#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "fourier/fourier_measures.h"
#include "frames/finger_detect_resample.h"

namespace {

constexpr int32_t kQuadrantSide = kResampledSide / 2;

bool isSparse(const uint16_t* frame) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) zeros += frame[i] == 0 ? 1 : 0;
  return zeros >= kSparseZeroSamples;
}

// The 64 × 64 view of frame, in a block from the hooks that the caller
// frees; null when memory runs out.
uint8_t* resampledFrame(const uint16_t* frame) {
  // One block of 4096 + 6400 bytes holds the view first and the narrowed frame behind it, so the
  // caller's single alg_free of the view releases both.
  auto* block = static_cast<uint8_t*>(alg_malloc(kFramePixels + kResampledPixels));
  if (block == nullptr) return nullptr;
  uint8_t* narrowed = block + kResampledPixels;
  // Samples up to 4095 map to 0 .. 255; 4096 would wrap to 0.
  for (int32_t i = 0; i < kFramePixels; ++i) narrowed[i] = static_cast<uint8_t>(frame[i] >> 4);
  if (!resample64(narrowed, block, kFrameHeight, kFrameWidth)) {
    alg_free(block);
    return nullptr;
  }
  return block;
}

}  // namespace

bool takesCoverBaselines(int32_t mode) { return mode == 0 || mode == -1 || mode == 3; }

CoverReading readQuadrantMeasures(const uint16_t* frame, int32_t measures[kQuadrants]) {
  if (isSparse(frame)) return CoverReading::kSparse;
  uint8_t* view = resampledFrame(frame);
  if (view == nullptr) return CoverReading::kNoMemory;
  uint8_t quadrant[kQuadrantSide * kQuadrantSide];
  AlgImage image;
  initImageHeader(&image, kQuadrantSide, kQuadrantSide, 1);
  // The header borrows the stack buffer, so one header serves all four quadrants as the buffer is
  // refilled.
  image.data = quadrant;
  // Results wait here until all four quadrants succeed, so a failure midway leaves the caller's
  // array unwritten.
  int32_t measured[kQuadrants];
  bool complete = true;
  for (int32_t q = 0; q < kQuadrants && complete; ++q) {
    // q = 2 gives top 32 and left 0, the bottom-left quadrant.
    const int32_t top = (q / 2) * kQuadrantSide;
    const int32_t left = (q % 2) * kQuadrantSide;
    for (int32_t r = 0; r < kQuadrantSide; ++r)
      alg_memcpy(quadrant + r * kQuadrantSide, view + (top + r) * kResampledSide + left, kQuadrantSide);
    complete = spectrum32Measure(&image, &measured[q]);
  }
  alg_free(view);
  if (!complete) return CoverReading::kNoMemory;
  for (int32_t q = 0; q < kQuadrants; ++q) measures[q] = measured[q];
  return CoverReading::kMeasured;
}

CoverReading readWholeMeasure(const uint16_t* frame, int32_t* measure) {
  if (isSparse(frame)) return CoverReading::kSparse;
  uint8_t* view = resampledFrame(frame);
  if (view == nullptr) return CoverReading::kNoMemory;
  AlgImage image;
  initImageHeader(&image, kResampledSide, kResampledSide, 1);
  image.data = view;
  int32_t measured = 0;
  const bool complete = spectrum64Measure(&image, &measured);
  // Freed before the result is checked, so the failure path releases the view too.
  alg_free(view);
  if (!complete) return CoverReading::kNoMemory;
  *measure = measured;
  return CoverReading::kMeasured;
}

int32_t coverMeasure32(PreProcessState* state, const uint16_t* frame, const int32_t* mode, int32_t threshold,
                       CoverReading* reading) {
  if (state == nullptr || frame == nullptr || mode == nullptr) return ALG_LOW_QUALITY;
  int32_t m[kQuadrants];
  const CoverReading read = readQuadrantMeasures(frame, m);
  if (reading != nullptr) *reading = read;
  // Sparse frames and memory shortage both return 0 like a frame without a finger; only reading
  // tells them apart.
  if (read != CoverReading::kMeasured) return 0;
  if (takesCoverBaselines(*mode)) {
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = m[q];
    return 0;
  }
  int32_t changed = 0;
  // The difference is signed, so a falling measure never counts. With baseline 100 and threshold
  // 40, 141 counts as changed and 140 does not.
  for (int32_t q = 0; q < kQuadrants; ++q) changed += m[q] - state->quadBaseline[q] > threshold ? 1 : 0;
  return changed >= kChangedQuadrantsForFinger ? ALG_FINGER_PRESENT : 0;
}

int32_t coverMeasure64(PreProcessState* state, const uint16_t* frame, const int32_t* mode,
                       CoverReading* reading) {
  if (state == nullptr || frame == nullptr || mode == nullptr) return ALG_LOW_QUALITY;
  int32_t m = 0;
  const CoverReading read = readWholeMeasure(frame, &m);
  if (reading != nullptr) *reading = read;
  if (read != CoverReading::kMeasured) return 0;
  if (takesCoverBaselines(*mode)) {
    state->baseline64 = m;
    return 0;
  }
  // Kept in the state because finger_detect.cpp reads it after the call; a frame that was not
  // measured leaves the earlier value in place.
  state->delta64 = m - state->baseline64;
  return state->delta64 > kWholeFrameDelta ? ALG_FINGER_PRESENT : 0;
}
