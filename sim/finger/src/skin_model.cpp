/*
 * Computes from one Touch how skin lies on the sensor: its elastic shift, its signed distance from
 * the contact edge, and where dry or wet skin alters the ridges. The constructors do the set-up
 * once, and the const queries then answer for single points in any order. The noise fields derive
 * their seeds from touch.seed with the distinct tags 1 to 4, so a tag must not be reused or the
 * two fields would share their seed.
 */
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

ElasticDistortion::ElasticDistortion(const Touch& touch)
    : distortion_(touch.distortion),
      shiftX_(deriveSeed(touch.seed, 1), kDistortionCell),
      shiftY_(deriveSeed(touch.seed, 2), kDistortionCell) {}

Point ElasticDistortion::at(Point p) const {
  const double dx = p.x - kSensorCenter.x;
  const double dy = p.y - kSensorCenter.y;
  const double weight = (dx * dx + dy * dy) / (kHalfDiagonal * kHalfDiagonal);
  // Each noise term lies in -1 .. 1, so dividing by √2 keeps the combined length within
  // distortion_ even when both are extreme.
  const double scale = distortion_ * weight / std::sqrt(2.0);
  return {scale * (2 * shiftX_.at(p.x, p.y) - 1), scale * (2 * shiftY_.at(p.x, p.y) - 1)};
}

ContactEdge::ContactEdge(const Touch& touch)
    : cos_(exactCos(touch.edgeDirection)),
      sin_(exactSin(touch.edgeDirection)),
      limit_(std::numeric_limits<double>::infinity()) {
  if (touch.coverage >= 1) return;
  // The edge sits at the coverage quantile of the pixels' projections.
  std::vector<double> projections;
  projections.reserve(kSensorPixels);
  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) projections.push_back(projection({double(x), double(y)}));
  }
  // Coverage 0.6 of 6400 pixels gives rank 3839, so 3840 projections lie at or below the limit.
  // Coverage 0 still selects the smallest projection, which leaves at least one pixel on the edge.
  const auto rank = static_cast<std::size_t>(std::clamp(touch.coverage, 0.0, 1.0) * (kSensorPixels - 1));
  std::nth_element(projections.begin(), projections.begin() + rank, projections.end());
  limit_ = projections[rank];
}

double ContactEdge::projection(Point p) const {
  const double dx = p.x - kSensorCenter.x;
  const double dy = p.y - kSensorCenter.y;
  // The bend adds to the projection away from the axis, 3 pixels at 40 across, so the touching
  // side is rounded.
  const double across = -dx * sin_ + dy * cos_;
  return dx * cos_ + dy * sin_ + kEdgeBend * across * across / kSensorWidth;
}

double ContactEdge::distance(Point p) const { return limit_ - projection(p); }

SkinTexture::SkinTexture(const Touch& touch)
    : dry_(std::max(0.0, -touch.moisture)),
      wet_(std::max(0.0, touch.moisture)),
      dryness_(deriveSeed(touch.seed, 3), kDryCell),
      wetness_(deriveSeed(touch.seed, 4), kWetCell) {}

double SkinTexture::dryBreak(Point m) const {
  if (dry_ == 0) return 0;
  // At dry_ 1, breaks start at noise 0.55 and are complete at 0.75; at 0.4 they start at 0.82 and
  // reach at most 0.9.
  return std::clamp((dryness_.at(m.x, m.y) - (1 - 0.45 * dry_)) * 5, 0.0, 1.0);
}

double SkinTexture::wetFill(Point m) const {
  if (wet_ == 0) return 0;
  return 0.9 * std::clamp((wetness_.at(m.x, m.y) - (1 - 0.45 * wet_)) * 5, 0.0, 1.0);
}

}  // namespace sim::finger
