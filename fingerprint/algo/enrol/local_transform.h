// A 3 × 3 transform whose values live in the object itself, for temporaries
// of the enrolment and link code: no heap block to obtain, so composing and
// inverting links never fails for want of memory.
#ifndef FINGERPRINT_ALGO_ENROL_LOCAL_TRANSFORM_H_
#define FINGERPRINT_ALGO_ENROL_LOCAL_TRANSFORM_H_

#include <cstdint>

#include "core/alg_image.h"

inline constexpr int32_t kTransformValues = 9;

struct LocalTransform {
  int32_t values[kTransformValues];
  AlgImage image;

  // The identity (a = d = 256, element 8 = 1).
  LocalTransform() : values{256, 0, 0, 0, 256, 0, 0, 0, 1}, image{} {
    initImageHeader(&image, 3, 3, 4);
    image.data = values;
  }
  LocalTransform(const LocalTransform&) = delete;
  LocalTransform& operator=(const LocalTransform&) = delete;

  // Takes the nine values of t (a 3 × 3 transform).
  explicit LocalTransform(const AlgImage* t) : LocalTransform() { set(t); }
  void set(const AlgImage* t) {
    const auto* source = static_cast<const int32_t*>(t->data);
    for (int32_t i = 0; i < kTransformValues; ++i) values[i] = source[i];
  }
  AlgImage* get() { return &image; }
};

// Writes the values of src into the existing transform dst (both 3 × 3).
inline void storeTransform(const AlgImage* src, AlgImage* dst) {
  const auto* from = static_cast<const int32_t*>(src->data);
  auto* to = static_cast<int32_t*>(dst->data);
  for (int32_t i = 0; i < kTransformValues; ++i) to[i] = from[i];
}

#endif  // FINGERPRINT_ALGO_ENROL_LOCAL_TRANSFORM_H_
