/*
 * Sums the frame's difference from the background along rows and columns in one pass, turns each
 * set of sums into smoothed gains, and multiplies the two sets into a per-pixel gain. Rows and
 * columns share the same helper and array size, which relies on the frame being square.
 */
#include "frames/gain_profile.h"

#include "core/fixed_shift.h"
#include "core/q_format.h"
#include "frame_geometry.h"
#include "preprocess_state.h"

namespace {

constexpr int32_t kLines = kFrameHeight;
constexpr int32_t kSmoothTaps = 2 * kProfileSmoothRadius + 1;

// Q13 gain of each line sum relative to their mean, box-smoothed along the
// lines. sums are exact 32-bit values; see gainProfile for the widths.
void lineGains(const int32_t* sums, int64_t* smoothed) {
  int32_t total = 0;
  for (int32_t r = 0; r < kLines; ++r) total += sums[r];
  const int32_t mean = (total + kLines / 2) / kLines;
  int64_t gain[kLines];
  for (int32_t r = 0; r < kLines; ++r) {
    const int64_t scaled = static_cast<int64_t>(sums[r]) * kOneQ13;
    // Half the mean is added to round the quotient: a line sum of 1500 against a mean of 1000
    // gives 12288, or 1.5 in Q13.
    gain[r] = mean == 0 ? scaled : (scaled + shiftRightFloor(mean, 1)) / mean;
  }
  for (int32_t r = 0; r < kLines; ++r) {
    int64_t sum = 0;
    for (int32_t k = -kProfileSmoothRadius; k <= kProfileSmoothRadius; ++k) {
      int32_t j = r + k;
      j = j < 0 ? 0 : j >= kLines ? kLines - 1 : j;
      sum += gain[j];
    }
    smoothed[r] = (sum + kSmoothTaps / 2) / kSmoothTaps;
  }
}

}  // namespace

void gainProfile(const uint16_t* frame, int16_t* out, const int16_t* background) {
  int32_t rowSum[kLines] = {};
  int32_t colSum[kLines] = {};
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      const int32_t i = y * kFrameWidth + x;
      const int32_t delta = frame[i] - background[i];
      rowSum[y] += delta;
      colSum[x] += delta;
    }
  }
  int64_t smoothRow[kLines];
  int64_t smoothCol[kLines];
  lineGains(rowSum, smoothRow);
  lineGains(colSum, smoothCol);
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    const auto rowGain = static_cast<uint32_t>(smoothRow[y]);
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      // Unsigned arithmetic keeps an overflowing product defined; two unit gains of 8192 give 8192
      // again.
      const uint32_t product = rowGain * static_cast<uint32_t>(smoothCol[x]) + kHalfQ13;
      out[y * kFrameWidth + x] = static_cast<int16_t>(product >> 13);
    }
  }
}
