// Bitwise restoring square roots: one result bit per step, high bit first.
#include "core/fixed_point.h"

uint32_t isqrt32(uint32_t v) {
  if (v < 2) return v;
  uint32_t r = 0;
  uint32_t b = 32768;
  for (int32_t k = 15; k >= 0; --k) {
    // r holds only bits above k, so (2r + b) << k stays below 2^32.
    const uint32_t t = (2 * r + b) << k;
    if (v >= t) {
      v -= t;
      r += b;
    }
    b >>= 1;
  }
  return r;
}

uint32_t isqrt64(uint64_t v) {
  if (v < 2) return static_cast<uint32_t>(v);
  uint64_t r = 0;
  uint64_t b = uint64_t{1} << 31;
  for (int32_t k = 31; k >= 0; --k) {
    const uint64_t t = (2 * r + b) << k;
    if (v >= t) {
      v -= t;
      r += b;
    }
    b >>= 1;
  }
  return static_cast<uint32_t>(r);
}
