// How skin meets the sensor in one touch: the elastic displacement of the
// skin, the contact edge of a partial touch, and the skin texture fields
// of dry and wet fingers. Shared by the impression renderer and
// Impression::skinPoint so that both see the same skin.
#ifndef SIM_FINGER_SRC_SKIN_MODEL_H_
#define SIM_FINGER_SRC_SKIN_MODEL_H_

#include "sim/finger/impression.h"
#include "value_noise.h"

namespace sim::finger {

class SkinModel {
 public:
  explicit SkinModel(const Touch& touch);

  // Elastic displacement of the skin under sensor point p, in sensor
  // pixels: zero at the sensor centre, growing quadratically to at most
  // Touch::distortion at the corners.
  Point displacement(Point p) const;
  // Signed distance of sensor point p from the contact edge (positive on the
  // touching side); very large for a full touch.
  double edgeDistance(Point p) const;
  // Dry-skin breaks and wet-skin fillings, each 0 .. 1, at master point m.
  double dryBreak(Point m) const;
  double wetFill(Point m) const;

 private:
  double edgeProjection(Point p) const;

  Touch touch_;
  ValueNoise shiftX_, shiftY_, dryness_, wetness_;
  double edgeLimit_;  // contact where edgeProjection ≤ edgeLimit_
};

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_SKIN_MODEL_H_
