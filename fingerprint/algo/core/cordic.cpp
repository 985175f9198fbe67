// Circular CORDIC (angles, sine and cosine) and hyperbolic CORDIC (square
// root). Right shifts of negative quantities round toward zero throughout.
#include <limits>

#include "core/fixed_point.h"
#include "core/fixed_shift.h"
#include "core/q_format.h"

namespace {

// atan(2^−i) in Q12 radians, rounded to nearest, i = 0 .. 12.
constexpr int32_t kAtanStepsQ12[13] = {3217, 1899, 1003, 509, 256, 128, 64, 32, 16, 8, 4, 2, 1};

// 1 / (circular gain of 13 steps) = 0.60725 in Q16.
constexpr int64_t kCircularGainInverse = 39797;
// Half the inverse hyperbolic gain of the 15 steps of sqrtCordic64, 0.60374 in Q16.
constexpr int64_t kHyperbolicHalfGainInverse = 39567;

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

// Removes the CORDIC gain from a Q14 or length value, rounding halves up.
int64_t removeCircularGain(int64_t v) {
  return shiftRightTowardZero(v * kCircularGainInverse + 32768, 16);
}

}  // namespace

int16_t atan2Q12(const int32_t* py, int32_t* px) {
  const int32_t y = *py;
  const int32_t x = *px;
  if (x == 0 && y == 0) return static_cast<int16_t>(kPiQ12);
  if (y == 0) {
    *px = x == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                    : (x < 0 ? -x : x);
    return static_cast<int16_t>(x > 0 ? 0 : kPiQ12);
  }
  if (x == 0) {
    *px = y == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                    : (y < 0 ? -y : y);
    return static_cast<int16_t>(y > 0 ? kHalfPiQ12 : -kHalfPiQ12);
  }

  // 64-bit state: the CORDIC gain (1.65) lets X outgrow 32 bits for
  // saturated inputs.
  int64_t cx = magnitude(x);
  int64_t cy = magnitude(y);
  int32_t z = 0;
  bool settled = false;
  for (int32_t i = 0; i < 13; ++i) {
    int64_t nextX;
    if (cy >= 0) {
      if (cy == 0) settled = true;
      nextX = cx + (cy >> i);
      cy -= cx >> i;
      if (!settled) z += kAtanStepsQ12[i];
    } else {
      nextX = cx + ((-cy) >> i);
      cy += cx >> i;
      if (!settled) z -= kAtanStepsQ12[i];
    }
    cx = nextX;
  }

  if (x > 0) {
    if (y < 0) z = -z;
  } else {
    z = y > 0 ? kPiQ12 - z : z - kPiQ12;
  }
  const int64_t length = removeCircularGain(cx);
  *px = length > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(length);
  return static_cast<int16_t>(z);
}

void rotateQ12(int32_t angle, int32_t* sinOut, int32_t* cosOut) {
  const int64_t r = magnitude(static_cast<int64_t>(angle)) % kTwoPiQ12;
  int32_t theta;
  if (r > kPiQ12) {
    theta = static_cast<int32_t>(angle >= 0 ? r - kTwoPiQ12 : kTwoPiQ12 - r);
  } else {
    theta = static_cast<int32_t>(angle <= 0 ? -r : r);
  }
  const int32_t thetaMagnitude = theta < 0 ? -theta : theta;
  const int32_t phi = thetaMagnitude <= kHalfPiQ12 ? thetaMagnitude : kPiQ12 - thetaMagnitude;

  int32_t sine;
  int32_t cosine;
  if (phi == 0) {
    sine = 0;
    cosine = 16384;
  } else if (phi == kHalfPiQ12) {
    sine = 16384;
    cosine = 0;
  } else {
    int16_t cx = 16384;
    int16_t cy = 0;
    int32_t z = 0;
    for (int32_t i = 0; i < 13; ++i) {
      const int16_t dx = static_cast<int16_t>(shiftRightTowardZero(int32_t{cy}, i));
      const int16_t dy = static_cast<int16_t>(shiftRightTowardZero(int32_t{cx}, i));
      if (phi - z >= 0) {
        cx = static_cast<int16_t>(cx - dx);
        cy = static_cast<int16_t>(cy + dy);
        z += kAtanStepsQ12[i];
      } else {
        cx = static_cast<int16_t>(cx + dx);
        cy = static_cast<int16_t>(cy - dy);
        z -= kAtanStepsQ12[i];
      }
    }
    cosine = static_cast<int32_t>(removeCircularGain(cx));
    sine = static_cast<int32_t>(removeCircularGain(cy));
  }

  if (theta > kHalfPiQ12) {
    cosine = -cosine;
  } else if (theta < -kHalfPiQ12) {
    cosine = -cosine;
    sine = -sine;
  } else if (theta < 0) {
    sine = -sine;
  }
  *sinOut = sine;
  *cosOut = cosine;
}

int64_t sqrtCordic64(int64_t v) {
  if (v <= 0) return 0;
  // Bring v into [0.5, 12) in Q16, counting factors of 4 taken out.
  int32_t k = 0;
  while (v <= 32767 || v > 786432) {
    while (v <= 32767) {
      v <<= 2;
      ++k;
    }
    while (v > 786432) {
      v = shiftRightFloor(v, 2);
      --k;
    }
  }
  int64_t cx = v + kOneQ16;
  int64_t cy = v - kOneQ16;
  // Steps 4 and 13 run twice, as the hyperbolic CORDIC needs for convergence.
  constexpr int32_t kSteps[15] = {1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13};
  for (const int32_t i : kSteps) {
    int64_t nextX;
    if (cy >= 0) {
      nextX = cx - (cy >> i);
      cy -= cx >> i;
    } else {
      nextX = cx - ((-cy) >> i);
      cy += cx >> i;
    }
    cx = nextX;
  }
  int64_t root = shiftRightTowardZero(cx * kHyperbolicHalfGainInverse, 16);
  if (k > 0) {
    root = shiftRightFloor(root, k);
  } else if (k < 0) {
    root <<= -k;
  }
  return root;
}
