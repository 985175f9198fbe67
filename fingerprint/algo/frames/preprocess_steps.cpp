/*
 * Holds the per-frame steps around flat-field correction: patching unreliable lines, measuring the
 * overall level, mapping the distance from the background, and levelling rows or columns.
 * preProcess repairs its working copy first, so the later steps and the learned background see
 * patched samples. Both normalisers share one helper that differs only in stride, and both accept
 * src equal to dst.
 */
#include "frames/preprocess_steps.h"

#include "core/alg_memory.h"

namespace {

// Rows the sensor reads out badly inside the frame; each becomes the mean of
// its neighbours.
constexpr int32_t kRepairedRows[] = {19, 39, 59};

// The level every row or column is shifted to.
constexpr uint32_t kNormalisedLevel = 5000;

// Adds kNormalisedLevel − mean to the count samples starting at line, stride
// apart, modulo 2^16.
void shiftLineLevel(uint16_t* line, int32_t count, int32_t stride) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < count; ++k) sum += line[k * stride];
  // The unsigned shift may wrap: a mean of 5200 gives 2^32 − 200, and the narrowing store then
  // subtracts 200.
  const uint32_t shift = kNormalisedLevel - sum / static_cast<uint32_t>(count);
  for (int32_t k = 0; k < count; ++k) line[k * stride] = static_cast<uint16_t>(line[k * stride] + shift);
}

}  // namespace

void repairFrame(uint16_t* frame, int32_t h, int32_t w) {
  if (frame == nullptr || h < 1 || w < 1) return;
  if (w - 1 > 1 && h >= 2) {
    uint16_t* last = frame + (h - 1) * w;
    for (int32_t x = 1; x < w - 1; ++x) {
      frame[x] = frame[w + x];
      last[x] = last[x - w];
    }
  }
  // Runs after the edge rows are replaced, so the corners that loop skipped are filled from
  // already patched samples.
  if (w >= 2) {
    for (int32_t y = 0; y < h; ++y) {
      uint16_t* row = frame + y * w;
      row[0] = row[1];
      row[w - 1] = row[w - 2];
    }
  }
  for (int32_t r : kRepairedRows) {
    // A listed row needs a row below it; the row above exists because the smallest index is 19.
    if (r + 1 >= h) continue;
    uint16_t* row = frame + r * w;
    for (int32_t x = 0; x < w; ++x)
      row[x] = static_cast<uint16_t>((uint32_t{row[x - w]} + uint32_t{row[x + w]}) >> 1);
  }
}

int32_t frameLevel(const uint16_t* frame) {
  int32_t sum = 0;
  for (int32_t i = 0; i < kFramePixels; ++i) sum += frame[i];
  return (sum / kFramePixels) >> 4;
}

void backgroundDiff(const uint16_t* frame, PreProcessState* state) {
  if (frame == nullptr || state == nullptr) return;
  for (int32_t i = 0; i < kFramePixels; ++i) {
    const int32_t d = state->background[i] - static_cast<int16_t>(frame[i]);
    // A difference of 800 is stored as 50; magnitudes up to 4095 fit the byte.
    state->diffMap[i] = static_cast<uint8_t>((d < 0 ? -d : d) >> 4);
  }
}

void normalizeRows(const uint16_t* src, uint16_t* dst) {
  if (dst != src) alg_memcpy(dst, src, kFramePixels * sizeof(uint16_t));
  for (int32_t y = 0; y < kFrameHeight; ++y) shiftLineLevel(dst + y * kFrameWidth, kFrameWidth, 1);
}

void normalizeCols(const uint16_t* src, uint16_t* dst) {
  if (dst != src) alg_memcpy(dst, src, kFramePixels * sizeof(uint16_t));
  for (int32_t x = 0; x < kFrameWidth; ++x) shiftLineLevel(dst + x, kFrameHeight, kFrameWidth);
}
