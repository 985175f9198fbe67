// Units of the fixed-point formats: kOneQn is 1.0 in Qn (n fraction bits),
// kHalfQn is 0.5 in Qn. Tables and values carry their format in their names
// (kFftCos128Q8, kSmoothingKernelsQ16).
#ifndef FINGERPRINT_ALGO_CORE_Q_FORMAT_H_
#define FINGERPRINT_ALGO_CORE_Q_FORMAT_H_

#include <cstdint>

inline constexpr int32_t kOneQ8 = 1 << 8;
inline constexpr int32_t kOneQ10 = 1 << 10;
inline constexpr int32_t kOneQ13 = 1 << 13;
inline constexpr int32_t kHalfQ13 = 1 << 12;
inline constexpr int32_t kOneQ16 = 1 << 16;

#endif  // FINGERPRINT_ALGO_CORE_Q_FORMAT_H_
