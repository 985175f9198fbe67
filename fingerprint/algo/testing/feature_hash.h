// FNV-1a hash of everything feature extraction produces, and the golden
// value for syntheticCapture(1): any change of a rounding step, or a
// difference between 32- and 64-bit builds or compilers, changes it.
#ifndef FINGERPRINT_ALGO_TESTING_FEATURE_HASH_H_
#define FINGERPRINT_ALGO_TESTING_FEATURE_HASH_H_

#include <cstddef>
#include <cstdint>

#include "features/ftr_record.h"

inline constexpr int32_t kGoldenKeypoints = 76;
inline constexpr uint64_t kGoldenFeatureHash = 9562784438500405243u;

inline uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  return hash;
}

// Field by field in little-endian order, independent of the host's struct
// layout: counts, keypoints, binary image.
inline uint64_t recordHash(const FtrRecord& record) {
  uint64_t hash = 14695981039346656037u;
  const auto word = [&](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    hash = fnv1a(hash, b, 4);
  };
  word(static_cast<uint32_t>(record.nKeypoints));
  word(static_cast<uint32_t>(record.flag0Count));
  for (int32_t k = 0; k < record.nKeypoints; ++k) {
    const FtrPoint& p = record.points[k];
    word(p.flag);
    word(static_cast<uint16_t>(p.x));
    word(static_cast<uint16_t>(p.y));
    word(static_cast<uint16_t>(p.angle));
    for (const uint32_t d : p.descriptor) word(d);
  }
  if (record.image == nullptr) return hash;
  word(static_cast<uint32_t>(record.image->width));
  word(static_cast<uint32_t>(record.image->height));
  return fnv1a(hash, record.image->data, static_cast<size_t>(record.image->size));
}

#endif  // FINGERPRINT_ALGO_TESTING_FEATURE_HASH_H_
