/*
 * Pins down the conventions of Affine by mapping points and comparing coordinates to within 1e-9:
 * the sense of rotation, the order of composition, the inverse and the direction of a relative
 * transform.
 */
#include "sim/finger/affine.h"

#include <gtest/gtest.h>

namespace sim::finger {
namespace {

void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(Affine, RigidMapsPivotOntoTargetAndRotatesTowardsY) {
  const Affine t = Affine::rigid(3.14159265358979323846 / 2, {10, 10}, {100, 200});
  expectNear(t.apply({10, 10}), {100, 200});
  // A quarter turn from x towards y: one pixel right becomes one pixel down.
  expectNear(t.apply({11, 10}), {100, 201});
}

TEST(Affine, InverseAndCompositionUndoEachOther) {
  const Affine t = Affine::rigid(0.7, {39.5, 39.5}, {150, 180});
  const Affine u = Affine::rigid(-0.2, {3, 4}, {-7, 9});
  const Point p{12.25, -3.5};
  expectNear(t.inverse().apply(t.apply(p)), p);
  // In t.then(u), t acts first and u second.
  expectNear(t.then(u).apply(p), u.apply(t.apply(p)));
  // The linear part has determinant 1 * 4 - 2 * 2 = 0, so no inverse exists and the identity is
  // expected instead.
  const Affine singular{1, 2, 3, 2, 4, 5};
  expectNear(singular.inverse().apply(p), p);  // identity
}

TEST(Affine, RelativeTransformMapsOneImpressionOntoAnother) {
  const Affine first = Affine::rigid(0.3, {39.5, 39.5}, {150, 200});
  const Affine second = Affine::rigid(-0.4, {39.5, 39.5}, {160, 190});
  const Affine firstToSecond = relativeTransform(first, second);
  const Point p{20, 60};
  // Both transforms lead into one common frame, so going through the second impression must end
  // where the first one leads directly.
  expectNear(second.apply(firstToSecond.apply(p)), first.apply(p));
}

}  // namespace
}  // namespace sim::finger
