// Exponentials by shift-and-add: each table step multiplies y by a factor
// whose logarithm is subtracted from the argument.
#include "core/fixed_point.h"
#include "core/q_format.h"

namespace {

struct ExpStep {
  uint32_t threshold;  // ln(factor) in Q16, rounded to nearest
  int32_t shift;       // 0: y := 256.0; else y := y << shift or y + (y >> shift)
  bool additive;
};

// ln(256), ln(16), ln(4), ln(2), then ln(1 + 2^−k) for k = 1 .. 15.
constexpr ExpStep kExpSteps[] = {
    {363408, 0, false}, {181704, 4, false}, {90852, 2, false}, {45426, 1, false},
    {26573, 1, true},   {14624, 2, true},   {7719, 3, true},   {3973, 4, true},
    {2017, 5, true},    {1016, 6, true},    {510, 7, true},    {256, 8, true},
    {128, 9, true},     {64, 10, true},     {32, 11, true},    {16, 12, true},
    {8, 13, true},      {4, 14, true},      {2, 15, true},
};

// log2(1 + 2^−i) in Q16, rounded to nearest, i = 1 .. 20; exp2Q16 uses the
// first 16.
constexpr uint32_t kLog2StepsQ16[20] = {38336, 21098, 11136, 5732, 2909, 1466, 736,
                                        369,   184,   92,    46,   23,   12,   6,
                                        3,     1,     1,     0,    0,    0};

constexpr uint64_t kTwoPow32 = uint64_t{1} << 32;

uint32_t magnitude(int32_t x) { return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x); }

}  // namespace

uint32_t expQ16(uint32_t x) {
  uint32_t y = kOneQ16;
  for (const ExpStep& step : kExpSteps) {
    if (x < step.threshold) continue;
    x -= step.threshold;
    if (step.shift == 0) {
      y = 16777216;
    } else if (step.additive) {
      y += y >> step.shift;
    } else {
      y <<= step.shift;
    }
  }
  // The table leaves at most 1 LSB of argument.
  if (x != 0) y += y >> 16;
  return y;
}

uint32_t expNegQ16(int32_t x) {
  const uint32_t y = expQ16(magnitude(x));
  if (x > 0) return y;
  // y wraps to 0 only for arguments far outside the representable range,
  // whose reciprocal is 0.
  if (y == 0) return 0;
  return static_cast<uint32_t>(kTwoPow32 / y);
}

uint32_t exp2Q16(int32_t x) {
  const uint32_t a = magnitude(x);
  const uint32_t k = a >> 16;
  uint32_t f = a & 0xFFFF;
  // 2^16 << k leaves 64 bits from k = 48 on; the true power is then 0 mod 2^64.
  uint64_t y = k >= 48 ? 0 : uint64_t{kOneQ16} << k;
  for (int32_t i = 1; i <= 16; ++i) {
    if (f >= kLog2StepsQ16[i - 1]) {
      f -= kLog2StepsQ16[i - 1];
      y += y >> i;
    }
  }
  if (x > 0) return static_cast<uint32_t>(y);
  if (y == 0) return 0;
  return static_cast<uint32_t>(kTwoPow32 / y);
}
