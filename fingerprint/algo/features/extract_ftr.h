// Feature extraction: one 80 × 80 8-bit capture into an FtrRecord (binary
// image, keypoints with flags, bookkeeping words).
#ifndef FINGERPRINT_ALGO_FEATURES_EXTRACT_FTR_H_
#define FINGERPRINT_ALGO_FEATURES_EXTRACT_FTR_H_

#include <cstdint>

#include "core/alg_image.h"
#include "features/ftr_record.h"

// Pixels above this are 1 bits of the binary image.
inline constexpr int32_t kBinaryThreshold = 200;
// A keypoint whose 5-pixel cross of the capture sums above this has flag 1.
inline constexpr int32_t kBrightCrossSum = 644;

// Fills record from capture (8-bit, element size 1): the binary image of the
// 3 × 3 box-smoothed capture (replacing and releasing any previous one), up
// to 180 keypoints with flag-0 keypoints first, flag0Count, and the
// bookkeeping words 0. The reserved and spare words are not touched.
// Returns false when memory ran out; the record then holds no keypoints and
// no binary image.
bool extractFtr(const AlgImage* capture, FtrRecord* record);

// A new bit-packed copy of an 8-bit image: width / 8 bytes per row (columns
// beyond the last full group of 8 dropped), bit i of byte k set when pixel
// 8k + i exceeds 200. Returns null when memory is exhausted; the caller owns
// the result.
AlgImage* packBinaryImage(const AlgImage* image);

// Sets each keypoint's flag from the unsmoothed capture's 5-pixel cross at
// its Q8 position and moves every flag-0 keypoint before every flag-1 one
// by exchanging records from both ends. Returns the number of flag-0
// keypoints.
int32_t splitByFlag(const AlgImage* capture, FtrPoint* points, int32_t n);

#endif  // FINGERPRINT_ALGO_FEATURES_EXTRACT_FTR_H_
