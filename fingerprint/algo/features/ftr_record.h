// The feature record of one capture (FtrRecord) and its keypoint (FtrPoint):
// the unit that matching compares, enrolment stores as a template view and
// the template format serialises.
#ifndef FINGERPRINT_ALGO_FEATURES_FTR_RECORD_H_
#define FINGERPRINT_ALGO_FEATURES_FTR_RECORD_H_

#include <cstdint>

#include "core/alg_image.h"

inline constexpr int32_t kMaxKeypoints = 180;
inline constexpr int32_t kDescriptorWords = 6;
// Words 0 .. 3 of a descriptor: Hadamard sign bits; words 4 and 5: median bits.
inline constexpr int32_t kProjectionWords = 4;
inline constexpr int32_t kMedianWords = 2;

// One keypoint, 32 bytes, the same in memory and in stored templates.
struct FtrPoint {
  uint16_t flag;  // 1 when the capture is bright around the keypoint, else 0
  int16_t x;      // column, Q8 pixels of the 80 × 80 capture
  int16_t y;      // row, Q8 pixels
  int16_t angle;  // orientation, Q12 radians, −12868 .. 12866
  uint32_t descriptor[kDescriptorWords];
};
static_assert(sizeof(FtrPoint) == 32, "keypoints are stored as 32-byte records");

struct FtrRecord {
  AlgImage* image;  // bit-packed binary image (width 10 bytes, height 80), owned
  int32_t nKeypoints;               // 0 .. 180
  FtrPoint points[kMaxKeypoints];   // flag-0 keypoints first, then flag-1
  int32_t inMosaic;      // > 0 when the view takes part in the coverage mosaic
  int32_t linkBase;      // this view's first entry in the template's link table
  int32_t reserved[2];   // stored and read back, never set by the library
  int32_t flag0Count;    // keypoints with flag 0: points[0 .. flag0Count − 1]
  int32_t quality;       // quality of the capture the view came from
  int32_t learnState;    // 0 enrolled, 1 added by learning, 2 learned view refreshed
  int32_t area;          // new coverage the view contributed
  int32_t ageRank;       // replacement age among the template's views
  int32_t refreshCount;  // in-place refreshes of the view
  int32_t matchCount;    // times the view matched
  int32_t spare;         // unused, not stored
};

// A new record with every byte 0 (no image, no keypoints). Returns null when
// memory is exhausted; the caller owns it and releases it with freeFtrRecord.
FtrRecord* newFtrRecord();

// Releases *cell's record with its binary image and sets *cell to null;
// returns 0. Returns 1 and does nothing when cell or *cell is null.
int32_t freeFtrRecord(FtrRecord** cell);

#endif  // FINGERPRINT_ALGO_FEATURES_FTR_RECORD_H_
