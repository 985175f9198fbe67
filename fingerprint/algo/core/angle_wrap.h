// One-step wrap of a keypoint rotation into about −π .. π.
//
// Angles are Q12 radians (π = 12,868, 2π = 25,736). A difference of two
// keypoint angles lies within −2π .. 2π; one step brings it back to −π .. π.
// Larger inputs keep their excess: the matchers rely on exactly one step.
#ifndef FINGERPRINT_ALGO_CORE_ANGLE_WRAP_H_
#define FINGERPRINT_ALGO_CORE_ANGLE_WRAP_H_

#include <cstdint>

#include "core/fixed_point.h"

// Subtracts 2π above π, adds 2π below −π, else returns the rotation.
inline int32_t wrapAngleOnce(int32_t rotation) {
  if (rotation > kPiQ12) return rotation - kTwoPiQ12;
  if (rotation < -kPiQ12) return rotation + kTwoPiQ12;
  return rotation;
}

#endif  // FINGERPRINT_ALGO_CORE_ANGLE_WRAP_H_
