// Integer primitives that stand in for floating point in the library:
// exponentials by shift-and-add, integer square roots, circular and
// hyperbolic CORDIC, and the sorts of key-value pairs and of words.
//
// Formats: Q16 = value × 65536; angles in Q12 radians (π = 12868,
// 2π = 25736); sine and cosine in Q14 (1.0 = 16384). Every function is a
// pure, allocation-free, bit-exact function of its arguments (the sorts work
// in place); none reports an error, their domains are stated per function.
#ifndef FINGERPRINT_ALGO_CORE_FIXED_POINT_H_
#define FINGERPRINT_ALGO_CORE_FIXED_POINT_H_

#include <cstdint>

#include "core/q_format.h"

// Q12 angle constants.
inline constexpr int32_t kPiQ12 = 12868;
inline constexpr int32_t kHalfPiQ12 = 6434;
inline constexpr int32_t kTwoPiQ12 = 25736;

// Sort record: key and the index of the item it belongs to.
struct pair {
  int32_t key;
  int32_t value;
};
using SortPair = pair;

// e^x. x: unsigned Q16. Returns Q16. Representable for x below
// ln(65536) × 65536 (726817); larger arguments wrap silently.
uint32_t expQ16(uint32_t x);

// e^x for any signed Q16 x: expQ16(x) when x > 0, otherwise
// 2^32 / expQ16(−x) truncated (so 0 gives 65536). Returns Q16; arguments
// below about −11.09 give 0 or small values, never a division by zero.
uint32_t expNegQ16(int32_t x);

// 2^x. x: signed Q16. Returns Q16: for x > 0 the low 32 bits of the
// shift-and-add product, for x ≤ 0 the truncated quotient 2^32 / 2^−x. A
// power too large to represent in 64 bits gives 0.
uint32_t exp2Q16(int32_t x);

// floor(√v), exact for every 32-bit v.
uint32_t isqrt32(uint32_t v);

// floor(√v), exact for every 64-bit v.
uint32_t isqrt64(uint64_t v);

// Angle of the vector (*px, *py) by a 13-step vectoring CORDIC. Returns Q12
// radians in −12868 .. 12868 (the zero vector and the negative x axis give
// +π). Overwrites *px with the vector length scaled back by the CORDIC gain,
// rounded (*px is unchanged for the zero vector); a length beyond the 32-bit
// range saturates at 2^31 − 1. Intermediates are 64-bit, so any 32-bit input
// is safe. Callers scale components to Q12 first: small inputs lose
// precision in the shifts.
int16_t atan2Q12(const int32_t* py, int32_t* px);

// Sine and cosine in Q14 of a Q12 angle of any range, by a 13-step rotation
// CORDIC in 16-bit arithmetic. Writes both outputs; 0 and ±π/2 are exact.
void rotateQ12(int32_t angle, int32_t* sinOut, int32_t* cosOut);

// √v of a Q16 number v ≥ 0, in Q16 (about 256 × √v for the integer v), by a
// 15-step hyperbolic CORDIC. Negative v, outside the domain, returns 0.
int64_t sqrtCordic64(int64_t v);

// Sorts pairs[0 .. n − 1] ascending by key (signed), equal keys ascending by
// value. n ≤ 1 does nothing.
void sortPairs(pair* pairs, int32_t n);

// Sorts the inclusive range pairs[lo .. hi] in sortPairs order.
void quickSortPairs(pair* pairs, int32_t lo, int32_t hi);

// Sorts words[0 .. n − 1] ascending as unsigned values.
void quickSortWords(uint32_t* words, int32_t n);

#endif  // FINGERPRINT_ALGO_CORE_FIXED_POINT_H_
