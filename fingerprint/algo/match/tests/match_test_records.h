// Hand-made feature records for the matching tests.
#ifndef FINGERPRINT_ALGO_MATCH_TESTS_MATCH_TEST_RECORDS_H_
#define FINGERPRINT_ALGO_MATCH_TESTS_MATCH_TEST_RECORDS_H_

#include <cstdint>
#include <memory>
#include <random>

#include "features/ftr_record.h"

namespace match_test {

struct RecordDeleter {
  void operator()(FtrRecord* record) const { freeFtrRecord(&record); }
};
using RecordPtr = std::unique_ptr<FtrRecord, RecordDeleter>;

// A record without binary image and without keypoints.
inline RecordPtr emptyRecord() { return RecordPtr(newFtrRecord()); }

// Keypoint k at (x, y) in Q8 with the given descriptor words.
inline void setPoint(FtrRecord* record, int32_t k, int32_t x, int32_t y, const uint32_t words[6],
                     int32_t angle = 0) {
  FtrPoint& point = record->points[k];
  point.flag = 0;
  point.x = static_cast<int16_t>(x);
  point.y = static_cast<int16_t>(y);
  point.angle = static_cast<int16_t>(angle);
  for (int32_t w = 0; w < kDescriptorWords; ++w) point.descriptor[w] = words[w];
  if (k >= record->nKeypoints) record->nKeypoints = k + 1;
}

// n keypoints on a grid 3 pixels apart, with random descriptors from seed.
inline RecordPtr randomRecord(int32_t n, uint32_t seed) {
  RecordPtr record = emptyRecord();
  std::mt19937 random(seed);
  for (int32_t k = 0; k < n; ++k) {
    uint32_t words[6];
    for (uint32_t& w : words) w = static_cast<uint32_t>(random());
    setPoint(record.get(), k, 256 * (2 + 3 * (k % 25)), 256 * (2 + 3 * (k / 25)), words);
  }
  return record;
}

}  // namespace match_test

#endif  // FINGERPRINT_ALGO_MATCH_TESTS_MATCH_TEST_RECORDS_H_
