/*
 * Draws a fingertip's free parameters once, in the constructor, then answers orientation, period
 * and outline queries from them without further random draws. The constructor takes its numbers
 * from the caller's stream in a fixed order, so adding, removing or moving a draw changes the
 * print that a given seed produces.
 */
#include "pattern_model.h"

#include <algorithm>
#include <cmath>

#include "exact_math.h"

namespace sim::finger {
namespace {

// Fingertip outline: a half ellipse on top of straight sides that run to
// the bottom of the print (towards the first finger joint).
constexpr double kOutlineCenterX = kMasterWidth / 2.0;
constexpr double kOutlineCenterY = 190;
constexpr double kOutlineHalfWidth = 148;
// The outline's top lies at y = 190 − 180 = 10.
constexpr double kOutlineHalfHeight = 180;

// A ridge direction repeats after half a turn. fmod keeps the sign of its input, so −0.5 stays
// −0.5 and needs π added, giving about 2.64.
double wrapHalfTurn(double angle) {
  angle = std::fmod(angle, kPi);
  return angle < 0 ? angle + kPi : angle;
}

}  // namespace

PatternModel::PatternModel(PatternClass pattern, const MasterOptions& options, Random& random)
    : pattern_(pattern), minPeriod_(options.minPeriod), maxPeriod_(options.maxPeriod) {
  tilt_ = random.uniform(-0.15, 0.15);
  for (auto& wave : periodWave_) {
    const double wavelength = random.uniform(150, 400);
    const double direction = random.uniform(0, 2 * kPi);
    wave[0] = 2 * kPi / wavelength * exactCos(direction);
    wave[1] = 2 * kPi / wavelength * exactSin(direction);
    wave[2] = random.uniform(0, 2 * kPi);
    // A weight of at least 0.3 keeps the divisor in period() away from zero.
    wave[3] = random.uniform(0.3, 1.0);
  }
  // The arch values are drawn for all classes, so placeSingularities starts at the same point of
  // the stream whatever the pattern.
  archHeight_ = random.uniform(0.7, 1.2);
  archWidth_ = random.uniform(55, 80);
  archCenter_ = kOutlineCenterX + random.uniform(-20, 20);
  placeSingularities(random);
}

// Each class gets as many deltas as cores, so their half angles cancel far away and the direction
// tends to tilt_. Since y grows downwards, the deltas lie below the cores.
void PatternModel::placeSingularities(Random& random) {
  const double cx = kOutlineCenterX + random.uniform(-20, 20);
  const double cy = 175 + random.uniform(-25, 25);
  auto core = [&](double x, double y) { singularities_.push_back({{x, y}, true}); };
  auto delta = [&](double x, double y) { singularities_.push_back({{x, y}, false}); };
  switch (pattern_) {
    case PatternClass::kArch:
      break;
    case PatternClass::kTentedArch:
      core(cx, cy);
      delta(cx + random.uniform(-8, 8), cy + random.uniform(35, 60));
      break;
    case PatternClass::kLeftLoop:
      core(cx, cy);
      delta(cx + random.uniform(70, 110), cy + random.uniform(70, 110));
      break;
    case PatternClass::kRightLoop:
      core(cx, cy);
      delta(cx - random.uniform(70, 110), cy + random.uniform(70, 110));
      break;
    case PatternClass::kWhorl:
      core(cx - random.uniform(5, 15), cy - random.uniform(0, 15));
      core(cx + random.uniform(5, 15), cy + random.uniform(5, 20));
      delta(cx - random.uniform(80, 110), cy + random.uniform(80, 110));
      delta(cx + random.uniform(80, 110), cy + random.uniform(80, 110));
      break;
  }
}

double PatternModel::orientation(Point p) const {
  if (pattern_ == PatternClass::kArch) {
    const double u = (p.x - archCenter_) / archWidth_;
    const double band = (p.y - kOutlineCenterY) / 160;
    // The slope is zero at the arch's centre line and steepest at u = ±1. With height 1 and band
    // 0, u = 1 gives 0.607, or about 31 degrees.
    const double slope = archHeight_ * u * exactExp(-0.5 * u * u) * exactExp(-band * band);
    return wrapHalfTurn(tilt_ + exactAtan2(slope, 1));
  }
  double angle = tilt_;
  for (const Singularity& s : singularities_) {
    const double arg = exactAtan2(p.y - s.at.y, p.x - s.at.x);
    // Circling one singularity changes the angle by half of 2π, which is π, so the jump in atan2
    // vanishes in the wrap.
    angle += s.core ? 0.5 * arg : -0.5 * arg;
  }
  return wrapHalfTurn(angle);
}

double PatternModel::period(Point p) const {
  double sum = 0;
  double weights = 0;
  for (const auto& wave : periodWave_) {
    sum += wave[3] * exactSin(wave[0] * p.x + wave[1] * p.y + wave[2]);
    weights += wave[3];
  }
  const double middle = 0.5 * (minPeriod_ + maxPeriod_);
  const double swing = 0.5 * (maxPeriod_ - minPeriod_);
  // The weighted mean of the sines stays within ±1, so limits of 8 and 10 give 9 ± 1.
  return middle + swing * sum / weights;
}

// Positive inside the outline, zero on it and negative outside.
double PatternModel::insideDistance(Point p) const {
  const double dx = p.x - kOutlineCenterX;
  const double dy = p.y - kOutlineCenterY;
  double outline = 0;
  if (dy > 0) {
    outline = kOutlineHalfWidth - std::fabs(dx);
  } else {
    // First-order distance to the ellipse: −f / |∇f| with f = ρ − 1.
    const double ex = dx / kOutlineHalfWidth;
    const double ey = dy / kOutlineHalfHeight;
    const double rho = std::sqrt(ex * ex + ey * ey);
    // The gradient is undefined at the ellipse's centre, so the distance to the straight sides
    // stands in.
    if (rho == 0) return kOutlineHalfWidth;
    const double gx = ex / (kOutlineHalfWidth * rho);
    const double gy = ey / (kOutlineHalfHeight * rho);
    // On an axis this is exact: 90 pixels above the centre, rho is 0.5 and the result 0.5 · 180 =
    // 90.
    outline = (1 - rho) / std::sqrt(gx * gx + gy * gy);
  }
  const double bottom = kMasterHeight - 1 - p.y;
  // The print's last row also bounds the finger, so the nearer limit wins.
  return std::min(outline, bottom);
}

}  // namespace sim::finger
