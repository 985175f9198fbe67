#include "skin_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "exact_math.h"
#include "random.h"

namespace sim::finger {
namespace {

constexpr double kHalfDiagonal = 56.568542494923804;  // centre to corner of 80 × 80
constexpr double kDistortionCell = 50;
constexpr double kDryCell = 4.5;   // about half a ridge period: breaks along ridges
constexpr double kWetCell = 7;
constexpr double kEdgeBend = 0.15;  // curvature of the contact edge

}  // namespace

SkinModel::SkinModel(const Touch& touch)
    : touch_(touch),
      shiftX_(deriveSeed(touch.seed, 1), kDistortionCell),
      shiftY_(deriveSeed(touch.seed, 2), kDistortionCell),
      dryness_(deriveSeed(touch.seed, 3), kDryCell),
      wetness_(deriveSeed(touch.seed, 4), kWetCell),
      edgeLimit_(std::numeric_limits<double>::infinity()) {
  if (touch.coverage >= 1) return;
  // The edge sits at the coverage quantile of the pixels' projections.
  std::vector<double> projections;
  projections.reserve(kSensorPixels);
  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) projections.push_back(edgeProjection({double(x), double(y)}));
  }
  const auto rank = static_cast<std::size_t>(
      std::clamp(touch.coverage, 0.0, 1.0) * (kSensorPixels - 1));
  std::nth_element(projections.begin(), projections.begin() + rank, projections.end());
  edgeLimit_ = projections[rank];
}

double SkinModel::edgeProjection(Point p) const {
  const double dx = p.x - kSensorCenter.x;
  const double dy = p.y - kSensorCenter.y;
  const double c = exactCos(touch_.edgeDirection);
  const double s = exactSin(touch_.edgeDirection);
  const double across = -dx * s + dy * c;
  return dx * c + dy * s + kEdgeBend * across * across / kSensorWidth;
}

Point SkinModel::displacement(Point p) const {
  const double dx = p.x - kSensorCenter.x;
  const double dy = p.y - kSensorCenter.y;
  const double weight = (dx * dx + dy * dy) / (kHalfDiagonal * kHalfDiagonal);
  const double scale = touch_.distortion * weight / std::sqrt(2.0);
  return {scale * (2 * shiftX_.at(p.x, p.y) - 1), scale * (2 * shiftY_.at(p.x, p.y) - 1)};
}

double SkinModel::edgeDistance(Point p) const { return edgeLimit_ - edgeProjection(p); }

double SkinModel::dryBreak(Point m) const {
  const double dry = std::max(0.0, -touch_.moisture);
  if (dry == 0) return 0;
  return std::clamp((dryness_.at(m.x, m.y) - (1 - 0.45 * dry)) * 5, 0.0, 1.0);
}

double SkinModel::wetFill(Point m) const {
  const double wet = std::max(0.0, touch_.moisture);
  if (wet == 0) return 0;
  return 0.9 * std::clamp((wetness_.at(m.x, m.y) - (1 - 0.45 * wet)) * 5, 0.0, 1.0);
}

}  // namespace sim::finger
