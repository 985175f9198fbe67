/*
 * Evaluates smooth noise without storing a grid: corner values are hashed from the seed and
 * integer coordinates, and a query blends the four corners around its point.
 */
#include "value_noise.h"

#include <cmath>

#include "random.h"

namespace sim::finger {
namespace {

// Slope and curvature vanish at 0 and 1, so neighbouring cells join without a crease.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double ValueNoise::lattice(std::int64_t ix, std::int64_t iy) const {
  const std::uint64_t h = mix64(seed_ ^ mix64(static_cast<std::uint64_t>(ix) * 0x9e3779b97f4a7c15ULL +
                                              static_cast<std::uint64_t>(iy)));
  // The top 53 bits fit a double exactly, giving a value in [0, 1).
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double ValueNoise::at(double x, double y) const {
  const double gx = x * inverseCell_;
  const double gy = y * inverseCell_;
  // Floor, unlike truncation, keeps cells even below zero: -0.25 falls in cell -1 with fraction
  // 0.75.
  const double fx = std::floor(gx);
  const double fy = std::floor(gy);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double u = fade(gx - fx);
  const double v = fade(gy - fy);
  const double top = lattice(ix, iy) + u * (lattice(ix + 1, iy) - lattice(ix, iy));
  const double bottom = lattice(ix, iy + 1) + u * (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1));
  return top + v * (bottom - top);
}

}  // namespace sim::finger
