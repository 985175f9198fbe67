// 3 × 3 median filter of 16-bit signed images, as the median of the three
// row medians (a separable approximation of the true 9-sample median that
// needs only six comparisons of three).
#ifndef FINGERPRINT_ALGO_FRAMES_MEDIAN_FILTER_H_
#define FINGERPRINT_ALGO_FRAMES_MEDIAN_FILTER_H_

#include <cstdint>

#include "core/alg_image.h"

// Median of three signed values: with lo = min(a, b) and hi = max(a, b),
// c < lo gives lo, otherwise min(hi, c).
int16_t median3(int16_t a, int16_t b, int16_t c);

// dst = the 3 × 3 median of src. Both are element-size-2 records of signed
// 16-bit samples with the same width and height, at least 3 × 3; dst must
// not share src's data. Rows 0 and height − 1 and columns 0 and width − 1
// are copied unchanged; every inner pixel becomes median3 of the median3 of
// rows y − 1, y and y + 1, each over columns x − 1, x and x + 1. No
// arithmetic, so no overflow; the output holds input samples only.
void median3x3(const AlgImage* src, AlgImage* dst);

#endif  // FINGERPRINT_ALGO_FRAMES_MEDIAN_FILTER_H_
