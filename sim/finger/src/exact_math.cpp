#include "exact_math.h"

#include <cmath>

namespace sim::finger {
namespace {

// π/2 split so that k·kHalfPiHigh is exact for the |k| < 2^20 used here.
constexpr double kHalfPiHigh = 1.5707963267341256e+00;
constexpr double kHalfPiLow = 6.0771005065061922e-11;
constexpr double kTwoOverPi = 0.63661977236758134308;

// sin and cos on [−π/4, π/4] by their Taylor series (terms to r^17 and r^18).
double sinKernel(double r) {
  const double r2 = r * r;
  double term = r;
  double sum = r;
  for (int n = 2; n <= 16; n += 2) {
    term = -term * r2 / (n * (n + 1));
    sum += term;
  }
  return sum;
}

double cosKernel(double r) {
  const double r2 = r * r;
  double term = 1;
  double sum = 1;
  for (int n = 1; n <= 17; n += 2) {
    term = -term * r2 / (n * (n + 1));
    sum += term;
  }
  return sum;
}

// x = k·π/2 + r with |r| ≤ π/4; returns k mod 4.
int reduce(double x, double* r) {
  const double k = std::nearbyint(x * kTwoOverPi);
  *r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
  const long long quadrant = static_cast<long long>(k) % 4;
  return static_cast<int>(quadrant < 0 ? quadrant + 4 : quadrant);
}

// atan on [0, 1]: two argument halvings bring t below tan(π/16), then the
// alternating series converges to double precision in 12 terms.
double atanUnit(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  const double t2 = t * t;
  double power = t;
  double sum = t;
  for (int n = 3; n <= 25; n += 2) {
    power = -power * t2;
    sum += power / n;
  }
  return 4 * sum;
}

}  // namespace

double exactSin(double x) {
  double r = 0;
  switch (reduce(x, &r)) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
  }
}

double exactCos(double x) {
  double r = 0;
  switch (reduce(x, &r)) {
    case 0: return cosKernel(r);
    case 1: return -sinKernel(r);
    case 2: return -cosKernel(r);
    default: return sinKernel(r);
  }
}

double exactAtan2(double y, double x) {
  if (x == 0 && y == 0) return 0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double angle = ay <= ax ? atanUnit(ay / ax) : kPi / 2 - atanUnit(ax / ay);
  if (x < 0) angle = kPi - angle;
  return y < 0 ? -angle : angle;
}

double exactExp(double x) {
  if (x < -700) return 0;
  if (x > 700) return HUGE_VAL;
  constexpr double kLn2 = 0.69314718055994530942;
  const double k = std::nearbyint(x / kLn2);
  const double r = x - k * kLn2;
  double term = 1;
  double sum = 1;
  for (int n = 1; n <= 16; ++n) {
    term = term * r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

}  // namespace sim::finger
