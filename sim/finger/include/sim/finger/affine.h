// Affine maps between sensor and master-print pixel coordinates.
//
// Coordinates are (x, y) = (column, row) of pixel centres, rows growing
// downwards. An Affine maps a point p to (a·x + b·y + tx, c·x + d·y + ty).
// Every impression carries the map from its sensor pixels into the master
// print of its finger; two impressions of one finger relate through
// `relativeTransform`.
#ifndef SIM_FINGER_AFFINE_H_
#define SIM_FINGER_AFFINE_H_

namespace sim::finger {

struct Point {
  double x = 0;
  double y = 0;
};

struct Affine {
  double a = 1, b = 0, tx = 0;
  double c = 0, d = 1, ty = 0;

  Point apply(Point p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }

  // The map that undoes this one. A singular map (determinant 0) gives the
  // identity; the maps built here are rigid and never singular.
  Affine inverse() const;

  // The map "first this, then `outer`": outer.apply(apply(p)).
  Affine then(const Affine& outer) const;

  // A rotation by `radians` (from the x axis towards the y axis) about
  // `pivot` in the source, followed by moving `pivot` onto `target`.
  static Affine rigid(double radians, Point pivot, Point target);
};

// The map from impression `from`'s sensor pixels into impression `to`'s
// sensor pixels, given each impression's sensor→master map. The
// algorithm library's view transforms (newer view into older) are
// relativeTransform(newer, older).
Affine relativeTransform(const Affine& fromSensorToMaster, const Affine& toSensorToMaster);

}  // namespace sim::finger

#endif  // SIM_FINGER_AFFINE_H_
