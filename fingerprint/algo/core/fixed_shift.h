// The two right-shift conventions of the library's fixed-point code.
//
// shiftRightFloor is the arithmetic shift: it rounds toward minus infinity
// (−5 >> 1 = −3). shiftRightTowardZero shifts the magnitude and restores the
// sign, so it rounds toward zero (−5 → −2), like a division by 2^s. Every
// right shift of a possibly negative value in the library names one of them,
// so a reader sees which rounding a line uses. Shift counts are 0 to 31
// (32-bit) or 0 to 63 (64-bit). Neither overflows: the most negative value
// keeps its magnitude through unsigned arithmetic.
#ifndef FINGERPRINT_ALGO_CORE_FIXED_SHIFT_H_
#define FINGERPRINT_ALGO_CORE_FIXED_SHIFT_H_

#include <cstdint>

constexpr int32_t shiftRightFloor(int32_t value, int32_t shift) { return value >> shift; }
constexpr int64_t shiftRightFloor(int64_t value, int32_t shift) { return value >> shift; }

constexpr int32_t shiftRightTowardZero(int32_t value, int32_t shift) {
  if (value >= 0) return value >> shift;
  const uint32_t magnitude = (0u - static_cast<uint32_t>(value)) >> shift;
  return static_cast<int32_t>(0u - magnitude);
}

constexpr int64_t shiftRightTowardZero(int64_t value, int32_t shift) {
  if (value >= 0) return value >> shift;
  const uint64_t magnitude = (0u - static_cast<uint64_t>(value)) >> shift;
  return static_cast<int64_t>(0u - magnitude);
}

#endif  // FINGERPRINT_ALGO_CORE_FIXED_SHIFT_H_
