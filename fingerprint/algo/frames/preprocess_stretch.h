// Contrast stretch of a 16-bit image to the 8-bit enhanced image: each
// pixel is placed between a local upper and lower envelope of src and
// inverted, so high values of src come out dark and low values light;
// pixels whose raw sample stays within the noise floor of the background
// come out white.
#ifndef FINGERPRINT_ALGO_FRAMES_PREPROCESS_STRETCH_H_
#define FINGERPRINT_ALGO_FRAMES_PREPROCESS_STRETCH_H_

#include <cstdint>

// Arm length of the cross whose extremes form the raw envelope.
inline constexpr int32_t kEnvelopeArm = 5;
// Differences from the background above this enter the noise floor.
inline constexpr int32_t kNoiseFloorDelta = 80;
// The noise floor is the mean of those differences divided by this.
inline constexpr int32_t kNoiseFloorDivisor = 5;
// The raw sample of a saturated pixel.
inline constexpr uint16_t kSaturatedSample = 4095;

// dst (h × w bytes) from src (h × w unsigned 16-bit), with frame (the raw
// unsigned samples) and background (signed) for the noise floor; all rows
// of w. Steps:
//   1. hiA, loA: maximum and minimum of src over the cross of ±5 rows in
//      the pixel's column and ±5 columns in its row, clipped to the image.
//   2. upper = minimum of hiA, lower = maximum of loA, over the diagonal and
//      the anti-diagonal through the pixel's 3 × 3 neighbourhood clipped to
//      the image (rows max(y − 1, 0) .. min(y + 2, h) − 1, the same for
//      columns; the diagonal runs down-right from the top-left corner, the
//      anti-diagonal up-right from the bottom-left one, each while inside).
//   3. T = (Σ |background − frame| / count) / 5 over the pixels whose
//      difference exceeds 80 (32-bit sums, truncating), 0 when none does.
//   4. s = 255 where upper = lower, else ((src − lower) × 255) / (upper −
//      lower) (signed 32-bit, truncating; exact, |src − lower| < 2^16);
//      s = 0 where |background − frame| < T; dst = 255 where
//      whiteOnSaturation and the raw sample is 4095, or where s < 0;
//      otherwise 255 − min(s, 255).
// envelope is the caller's scratch of 2 × h × w samples (its contents on
// return are undefined), so the stretch itself needs no memory and cannot
// fail. Only dst is written.
void stretchToU8(const uint16_t* frame, const int16_t* background, const uint16_t* src, uint8_t* dst,
                 int32_t h, int32_t w, bool whiteOnSaturation, uint16_t* envelope);

#endif  // FINGERPRINT_ALGO_FRAMES_PREPROCESS_STRETCH_H_
