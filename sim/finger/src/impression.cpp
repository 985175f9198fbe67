/*
 * Renders how a touch presses a master print onto the sensor, as a contact mask and a contact
 * strength per pixel. A sensor pixel is shifted by the elastic distortion, carried into the master
 * frame by a rigid map, and sampled there for ridge signal and skin texture.
 */
#include "sim/finger/impression.h"

#include <algorithm>
#include <cmath>

#include "skin_model.h"

namespace sim::finger {
namespace {

constexpr double kEdgeFade = 4;        // pixels over which contact fades in at an edge
constexpr double kRidgeSoftness = 0.35;  // ridge-signal band of the ridge flank

double smoothstep(double low, double high, double v) {
  const double t = std::clamp((v - low) / (high - low), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

Point Impression::skinPoint(Point p) const {
  // Must follow the same order as renderImpression, distortion in sensor pixels and then the rigid
  // map, or the two disagree on where a pixel lands.
  const Point shift = ElasticDistortion(touch).at(p);
  return sensorToMaster.apply({p.x + shift.x, p.y + shift.y});
}

double Impression::coverage() const {
  const auto touching = std::count(contactMask.begin(), contactMask.end(), 1);
  return static_cast<double>(touching) / kSensorPixels;
}

Impression renderImpression(const MasterPrint& master, const Touch& touch) {
  Impression impression;
  impression.touch = touch;
  impression.sensorToMaster = Affine::rigid(touch.rotation, kSensorCenter, touch.center);
  impression.contactMask.assign(kSensorPixels, 0);
  impression.contact.assign(kSensorPixels, 0.0f);

  const ElasticDistortion distortion(touch);
  const ContactEdge edge(touch);
  const SkinTexture texture(touch);
  // The sign of moisture picks the effect: −0.4 gives dry 0.4 and wet 0.
  const double dry = std::max(0.0, -touch.moisture);
  const double wet = std::max(0.0, touch.moisture);
  // Harder pressure and wetter skin widen the ridges: the ridge signal
  // threshold of full contact moves down.
  const double threshold = 0.75 - 1.1 * touch.pressure - 0.35 * wet;
  const double valley = touch.valleyContact * (1 - 0.5 * dry);

  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) {
      const Point p{static_cast<double>(x), static_cast<double>(y)};
      const Point shift = distortion.at(p);
      const Point m = impression.sensorToMaster.apply({p.x + shift.x, p.y + shift.y});
      const double inside = std::min(edge.distance(p), master.insideDistance(m));
      // Pixels outside the touch's edge or off the finger keep mask 0 and contact 0.
      if (inside <= 0) continue;
      double ridge = smoothstep(threshold - kRidgeSoftness, threshold + kRidgeSoftness, master.ridgeAt(m));
      ridge *= 1 - texture.dryBreak(m);
      // Applied after the dry breaks, so the wet fill is a floor that breaks cannot lower.
      ridge = std::max(ridge, texture.wetFill(m));
      const double fade = std::min(1.0, inside / kEdgeFade);
      const std::size_t i = static_cast<std::size_t>(y) * kSensorWidth + x;
      impression.contactMask[i] = 1;
      // Valleys keep some contact too. With valley 0.2 and 2 pixels from the edge, fade is 0.5, so
      // a full ridge gives 0.5 and a valley 0.1.
      impression.contact[i] = static_cast<float>(fade * (valley + (1 - valley) * ridge));
    }
  }
  return impression;
}

}  // namespace sim::finger
