/*
 * Inverts, chains and builds planar affine maps that send (x, y) to (a·x + b·y + tx, c·x + d·y +
 * ty). relativeTransform chains one sensor's map with the inverse of another's, so points pass
 * through the shared master frame.
 */
#include "sim/finger/affine.h"

#include "exact_math.h"

namespace sim::finger {

Affine Affine::inverse() const {
  const double det = a * d - b * c;
  // A singular map has no inverse; the caller gets a default Affine, not an error.
  if (det == 0) return {};
  Affine r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = -(r.a * tx + r.b * ty);
  r.ty = -(r.c * tx + r.d * ty);
  return r;
}

Affine Affine::then(const Affine& outer) const {
  Affine r;
  r.a = outer.a * a + outer.b * c;
  r.b = outer.a * b + outer.b * d;
  r.c = outer.c * a + outer.d * c;
  r.d = outer.c * b + outer.d * d;
  r.tx = outer.a * tx + outer.b * ty + outer.tx;
  r.ty = outer.c * tx + outer.d * ty + outer.ty;
  return r;
}

Affine Affine::rigid(double radians, Point pivot, Point target) {
  Affine r;
  r.a = exactCos(radians);
  r.b = -exactSin(radians);
  r.c = -r.b;
  r.d = r.a;
  r.tx = target.x - (r.a * pivot.x + r.b * pivot.y);
  r.ty = target.y - (r.c * pivot.x + r.d * pivot.y);
  return r;
}

Affine relativeTransform(const Affine& fromSensorToMaster, const Affine& toSensorToMaster) {
  return fromSensorToMaster.then(toSensorToMaster.inverse());
}

}  // namespace sim::finger
