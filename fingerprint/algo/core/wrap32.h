// Signed 32-bit arithmetic that wraps modulo 2^32 instead of overflowing.
//
// Used where the library's arithmetic is defined as 32-bit and its inputs can
// come from outside (stored templates), so a product that leaves the 32-bit
// range gives the two's-complement result rather than undefined behaviour.
#ifndef FINGERPRINT_ALGO_CORE_WRAP32_H_
#define FINGERPRINT_ALGO_CORE_WRAP32_H_

#include <cstdint>

constexpr int32_t wrapAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

#endif  // FINGERPRINT_ALGO_CORE_WRAP32_H_
