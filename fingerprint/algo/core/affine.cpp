// Composition, inversion, fitting and point mapping of 3 × 3 transforms.
#include "core/alg_image.h"
#include "core/fixed_point.h"
#include "core/fixed_shift.h"
#include "core/wrap32.h"

namespace {

// Quotient given for both coefficients of a row whose source triple is
// degenerate.
constexpr int64_t kDegenerateCoefficient = 2147483647;

int32_t* values(AlgImage* T) { return static_cast<int32_t*>(T->data); }
const int32_t* values(const AlgImage* T) { return static_cast<const int32_t*>(T->data); }

// 64-bit signed division truncating toward zero, low 32 bits of the quotient.
// INT64_MIN / −1 traps; its quotient 2^63 has the low 32 bits of the
// negation, taken modulo 2^64.
int32_t lowQuotient(int64_t numerator, int64_t denominator) {
  if (denominator == -1) return static_cast<int32_t>(0u - static_cast<uint64_t>(numerator));
  return static_cast<int32_t>(numerator / denominator);
}

// v × 256 modulo 2^64: the translation numerators of extreme stored
// transforms leave the 64-bit range instead of being undefined.
int64_t wrapTimes256(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) << 8); }

}  // namespace

void multiplyTransform(AlgImage* A, AlgImage* B, AlgImage* C) {
  if (C == nullptr) return;
  int32_t* a = values(A);
  int32_t* b = values(B);
  a[kTransformCorner] = kOneQ8;
  b[kTransformCorner] = kOneQ8;
  int32_t product[9];
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      // Two products of stored extremes reach 2^63: the accumulator wraps
      // modulo 2^64, which leaves the bits kept after the shift exact.
      uint64_t sum = 0;
      for (int32_t k = 0; k < 3; ++k) sum += static_cast<uint64_t>(int64_t{a[3 * i + k]} * b[3 * k + j]);
      product[3 * i + j] = static_cast<int32_t>(shiftRightFloor(static_cast<int64_t>(sum), 8));
    }
  }
  int32_t* c = values(C);
  for (int32_t e = 0; e < 9; ++e) c[e] = product[e];
  a[kTransformCorner] = 1;
  b[kTransformCorner] = 1;
  c[kTransformCorner] = 1;
}

void invertTransform(const AlgImage* T, AlgImage* R) {
  const int32_t* t = values(T);
  const int64_t a = t[0], b = t[1], tx = t[2], c = t[3], d = t[4], ty = t[5];
  const int32_t det32 = wrapSub32(wrapMul32(t[0], t[4]), wrapMul32(t[1], t[3]));
  const int64_t divisor = det32 == 0 ? 1 : det32;
  int32_t* r = values(R);
  r[0] = lowQuotient(d * 65536, divisor);
  r[1] = lowQuotient(-b * 65536, divisor);
  r[2] = lowQuotient(wrapTimes256(b * ty - tx * d), divisor);
  r[3] = lowQuotient(-c * 65536, divisor);
  r[4] = lowQuotient(a * 65536, divisor);
  r[5] = lowQuotient(wrapTimes256(c * tx - a * ty), divisor);
  r[6] = 0;
  r[7] = 0;
  r[8] = lowQuotient(a * d - b * c, divisor);
}

void solveAffine3(int32_t out[6], const int32_t src[3][2], const int32_t dst[3][2]) {
  const int64_t s0x = src[0][0], s0y = src[0][1];
  const int64_t s1x = src[1][0], s1y = src[1][1];
  const int64_t s2x = src[2][0], s2y = src[2][1];
  // Destination coordinates in Q10.
  const int64_t d0x = int64_t{dst[0][0]} * 1024, d0y = int64_t{dst[0][1]} * 1024;
  const int64_t d1x = int64_t{dst[1][0]} * 1024, d1y = int64_t{dst[1][1]} * 1024;
  const int64_t d2x = int64_t{dst[2][0]} * 1024, d2y = int64_t{dst[2][1]} * 1024;

  // Second row (c, d, ty), differences anchored on point 0.
  const int64_t det = (s1x - s0x) * (s2y - s0y) - (s2x - s0x) * (s1y - s0y);
  int32_t c10 = static_cast<int32_t>(kDegenerateCoefficient);
  int32_t d10 = static_cast<int32_t>(kDegenerateCoefficient);
  if (det != 0) {
    c10 = lowQuotient((s2y - s0y) * (d1y - d0y) - (s1y - s0y) * (d2y - d0y), det);
    d10 = lowQuotient((s2x - s0x) * (d1y - d0y) - (s1x - s0x) * (d2y - d0y), -det);
  }
  const auto ty = static_cast<int32_t>(shiftRightFloor(d2y - c10 * s2x - d10 * s2y, 10));

  // First row (a, b, tx), differences of consecutive points.
  const int64_t detPrime = (s0x - s1x) * (s1y - s2y) - (s1x - s2x) * (s0y - s1y);
  int32_t a10 = static_cast<int32_t>(kDegenerateCoefficient);
  int32_t b10 = static_cast<int32_t>(kDegenerateCoefficient);
  if (detPrime != 0) {
    a10 = lowQuotient((s1y - s2y) * (d0x - d1x) - (s0y - s1y) * (d1x - d2x), detPrime);
    b10 = lowQuotient((s1x - s2x) * (d0x - d1x) - (s0x - s1x) * (d1x - d2x), -detPrime);
  }
  const auto tx = static_cast<int32_t>(shiftRightFloor(d0x - a10 * s0x - b10 * s0y, 10));

  // The translations above use the Q10 coefficients, the linear part Q8.
  out[0] = shiftRightFloor(a10, 2);
  out[1] = shiftRightFloor(b10, 2);
  out[2] = tx;
  out[3] = shiftRightFloor(c10, 2);
  out[4] = shiftRightFloor(d10, 2);
  out[5] = ty;
}

int32_t roundDiv(int32_t n, int32_t m) {
  if (m == 0) return -1;
  const int32_t half = shiftRightFloor(m, 1);
  const int32_t shifted = wrapMul32(n, m) < 0 ? wrapSub32(n, half) : wrapAdd32(n, half);
  // The 64-bit quotient keeps INT32_MIN / −1 defined; it wraps like the
  // 32-bit result would.
  return static_cast<int32_t>(int64_t{shifted} / m);
}

void mapPoint(const int32_t p[2], int32_t out[2], const AlgImage* T) {
  const int32_t* t = values(T);
  const int32_t x = p[0];
  const int32_t y = p[1];
  const int32_t w = wrapAdd32(wrapAdd32(wrapMul32(t[6], x), wrapMul32(t[7], y)), t[8]);
  const int32_t nx = wrapAdd32(wrapAdd32(wrapMul32(t[0], x), wrapMul32(t[1], y)), t[2]);
  const int32_t ny = wrapAdd32(wrapAdd32(wrapMul32(t[3], x), wrapMul32(t[4], y)), t[5]);
  out[0] = shiftRightFloor(wrapAdd32(roundDiv(nx, w), 128), 8);
  out[1] = shiftRightFloor(wrapAdd32(roundDiv(ny, w), 128), 8);
}

int32_t isTransformPlausible(const AlgImage* T) {
  const int32_t* t = values(T);
  const int32_t a = t[0], b = t[1], c = t[3], d = t[4];
  // Products are 32-bit; sums and everything after 64-bit, wrapping like
  // two's complement for extreme stored values.
  const auto m00 = static_cast<uint64_t>(int64_t{wrapMul32(a, a)} + wrapMul32(b, b));
  const auto m01 = static_cast<uint64_t>(int64_t{wrapMul32(a, c)} + wrapMul32(b, d));
  const auto m11 = static_cast<uint64_t>(int64_t{wrapMul32(c, c)} + wrapMul32(d, d));
  const uint64_t trace = m00 + m11;
  const auto disc = static_cast<int64_t>(trace * trace - 4 * (m00 * m11 - m01 * m01));
  if (disc < 0) return 0;
  const auto s = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(isqrt64(static_cast<uint64_t>(disc)))));
  const auto lambda1 = static_cast<uint32_t>((trace + s) >> 9);
  const auto lambda2 = static_cast<uint32_t>((trace - s) >> 9);
  return (lambda1 - 164u <= 236u && lambda2 - 164u <= 236u) ? 1 : 0;
}
