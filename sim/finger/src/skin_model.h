// How skin meets the sensor in one touch: the elastic displacement of the
// skin, the contact edge of a partial touch, and the skin texture fields
// of dry and wet fingers. Shared by the impression renderer and
// Impression::skinPoint so that both see the same skin.
#ifndef SIM_FINGER_SRC_SKIN_MODEL_H_
#define SIM_FINGER_SRC_SKIN_MODEL_H_

#include "sim/finger/impression.h"
#include "value_noise.h"

namespace sim::finger {

// Elastic displacement of the skin under a sensor point, in sensor pixels:
// zero at the sensor centre, growing quadratically to at most
// Touch::distortion at the corners.
class ElasticDistortion {
 public:
  explicit ElasticDistortion(const Touch& touch);
  Point at(Point p) const;

 private:
  double distortion_;
  ValueNoise shiftX_, shiftY_;
};

// The contact edge of a partial touch: a slightly curved line placed so
// that Touch::coverage of the sensor lies on the touching side.
class ContactEdge {
 public:
  explicit ContactEdge(const Touch& touch);
  // Signed distance of sensor point p from the edge (positive on the
  // touching side); infinite for a full touch.
  double distance(Point p) const;

 private:
  double projection(Point p) const;

  double cos_, sin_;
  double limit_;  // contact where projection ≤ limit_
};

// Dry-skin breaks and wet-skin fillings, each 0 .. 1, at a master point.
class SkinTexture {
 public:
  explicit SkinTexture(const Touch& touch);
  double dryBreak(Point m) const;
  double wetFill(Point m) const;

 private:
  double dry_, wet_;
  ValueNoise dryness_, wetness_;
};

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_SKIN_MODEL_H_
