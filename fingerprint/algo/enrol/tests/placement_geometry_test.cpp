// Enrolment placement with exact links: every view is a rotated and shifted
// window onto one synthetic finger whose keypoints sit at known positions
// with unique descriptors, so each fitted link is the true affine map to
// within Q8 rounding. Views reached only through a chain of links get
// reference links that are the fits composed in the right order (the wrong
// order is off by tens of pixels, since the windows are rotated); a corrupt
// reference flag is not followed into another view's link slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "alg_api.h"
#include "enrol/enrol_view.h"
#include "features/ftr_record.h"
#include "template/template_record.h"
#include "testing/heap_checked_test.h"

namespace {

// A view's window on the finger: its centre and rotation in finger pixels.
struct Pose {
  double cx, cy, degrees;
};

struct Point2 {
  double x, y;
};

// View pixel → finger.
Point2 toFinger(const Pose& p, Point2 v) {
  const double r = p.degrees * M_PI / 180.0;
  const double dx = v.x - 40.0, dy = v.y - 40.0;
  return {p.cx + std::cos(r) * dx - std::sin(r) * dy, p.cy + std::sin(r) * dx + std::cos(r) * dy};
}

// Finger → view pixel.
Point2 toView(const Pose& p, Point2 f) {
  const double r = p.degrees * M_PI / 180.0;
  const double dx = f.x - p.cx, dy = f.y - p.cy;
  return {std::cos(r) * dx + std::sin(r) * dy + 40.0, -std::sin(r) * dx + std::cos(r) * dy + 40.0};
}

struct FingerPoint {
  Point2 at;
  uint32_t descriptor[kDescriptorWords];
};

// Keypoints on a jittered 9-pixel grid, each with its own random descriptor.
std::vector<FingerPoint> fingerPoints() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-2.5, 2.5);
  std::vector<FingerPoint> points;
  for (int gy = -70; gy <= 70; gy += 9) {
    for (int gx = -70; gx <= 330; gx += 9) {
      FingerPoint p{{gx + jitter(random), gy + jitter(random)}, {}};
      for (uint32_t& word : p.descriptor) word = static_cast<uint32_t>(random());
      points.push_back(p);
    }
  }
  return points;
}

// The view's feature record: the finger's keypoints inside the window (away
// from its rim) and a binary image of the finger's 10-pixel checkerboard.
FtrRecord* viewSample(const Pose& pose, const std::vector<FingerPoint>& points) {
  FtrRecord* r = newFtrRecord();
  r->image = createImage(10, 80, 1);
  auto* bytes = static_cast<uint8_t*>(r->image->data);
  std::memset(bytes, 0, 800);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const Point2 f = toFinger(pose, {static_cast<double>(x), static_cast<double>(y)});
      const int cell = static_cast<int>(std::floor(f.x / 5.0)) + static_cast<int>(std::floor(f.y / 5.0));
      if (cell & 1) bytes[y * 10 + x / 8] = static_cast<uint8_t>(bytes[y * 10 + x / 8] | (1u << (x % 8)));
    }
  }
  for (const FingerPoint& p : points) {
    const Point2 v = toView(pose, p.at);
    if (v.x < 6 || v.x > 73 || v.y < 6 || v.y > 73 || r->nKeypoints == kMaxKeypoints) continue;
    FtrPoint& k = r->points[r->nKeypoints++];
    k.x = static_cast<int16_t>(std::lround(v.x * 256));
    k.y = static_cast<int16_t>(std::lround(v.y * 256));
    std::memcpy(k.descriptor, p.descriptor, sizeof(k.descriptor));
  }
  r->flag0Count = r->nKeypoints;
  return r;
}

// A transform in pixels: rows (a, b, tx), (c, d, ty) of the 3 × 3 layout.
struct Affine {
  double m[6];
  Point2 map(Point2 p) const { return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]}; }
  Affine operator*(const Affine& o) const {  // o first, then this
    return {{m[0] * o.m[0] + m[1] * o.m[3], m[0] * o.m[1] + m[1] * o.m[4], m[0] * o.m[2] + m[1] * o.m[5] + m[2],
             m[3] * o.m[0] + m[4] * o.m[3], m[3] * o.m[1] + m[4] * o.m[4], m[3] * o.m[2] + m[4] * o.m[5] + m[5]}};
  }
  Affine inverse() const {
    const double det = m[0] * m[4] - m[1] * m[3];
    const double a = m[4] / det, b = -m[1] / det, c = -m[3] / det, d = m[0] / det;
    return {{a, b, -(a * m[2] + b * m[5]), c, d, -(c * m[2] + d * m[5])}};
  }
};

Affine ofTransform(const AlgImage* t) {
  const auto* v = static_cast<const int32_t*>(t->data);
  return {{v[0] / 256.0, v[1] / 256.0, v[2] / 256.0, v[3] / 256.0, v[4] / 256.0, v[5] / 256.0}};
}

// The true map from view a into view b.
Affine truth(const Pose& a, const Pose& b) {
  const Point2 o = toView(b, toFinger(a, {0, 0}));
  const Point2 x = toView(b, toFinger(a, {1, 0}));
  const Point2 y = toView(b, toFinger(a, {0, 1}));
  return {{x.x - o.x, y.x - o.x, o.x, x.y - o.y, y.y - o.y, o.y}};
}

// Largest distance between two maps over the window's corners.
double cornerDistance(const Affine& f, const Affine& g) {
  double worst = 0;
  for (const Point2 c : {Point2{0, 0}, Point2{79, 0}, Point2{79, 79}, Point2{0, 79}}) {
    const Point2 p = f.map(c), q = g.map(c);
    worst = std::max(worst, std::hypot(p.x - q.x, p.y - q.y));
  }
  return worst;
}

class PlacementGeometryTest : public HeapCheckedTest {};

// View 0 is the reference with view 1 beside it. Views 2, 3 and 4 form a
// strip far to the right, each linked only to its neighbours, so none can be
// placed when it arrives. View 5 links to view 1 and to view 4: it is placed
// through view 1, view 4 through view 5's reference link, view 3 through the
// link from 4, and view 2 through the chain 4 → 3 → 2, whose walk composes
// two rotated links.
TEST_F(PlacementGeometryTest, ChainedViewsGetTheTrueReferenceLink) {
  const std::vector<FingerPoint> points = fingerPoints();
  const Pose poses[] = {{0, 0, 0}, {35, 8, 6}, {230, 4, 12}, {180, -4, -9}, {130, 6, 10}, {85, 0, -7}};
  TemplateRecord* rec = newTemplate();
  ASSERT_NE(rec, nullptr);
  for (int v = 0; v < 6; ++v) {
    FtrRecord* sample = viewSample(poses[v], points);
    int32_t added = 0, overlap = 0;
    EXPECT_EQ(enrollView(sample, rec, 80, &added, &overlap, 100), ALG_OK) << v;
    EXPECT_EQ(added, 1) << v;
    freeFtrRecord(&sample);
  }
  ASSERT_EQ(rec->nViews, 6u);
  EXPECT_EQ(rec->refView, 0);
  EXPECT_EQ(rec->mosaicState, 1);

  const auto link = [&](int a, int b) { return rec->links[rec->views[a]->linkBase + b]->transform; };
  // Links fitted between neighbours, true to the Q8 rounding of their
  // coefficients, and none across the gaps.
  const int fitted[][2] = {{1, 0}, {3, 2}, {4, 3}, {5, 1}, {5, 4}};
  for (const auto& pair : fitted) {
    ASSERT_NE(link(pair[0], pair[1]), nullptr) << pair[0] << "→" << pair[1];
    EXPECT_LT(cornerDistance(ofTransform(link(pair[0], pair[1])), truth(poses[pair[0]], poses[pair[1]])), 0.5)
        << pair[0] << "→" << pair[1];
  }
  const int apart[][2] = {{2, 1}, {3, 1}, {4, 1}, {4, 2}, {5, 2}, {5, 3}};
  for (const auto& pair : apart) EXPECT_EQ(link(pair[0], pair[1]), nullptr) << pair[0] << "→" << pair[1];

  // The reference links the placement wrote are the fits composed as the
  // placement composes them (view 5 through view 1, view 4 through view 5,
  // view 3 through 4 → 3, view 2 through the walk 4 → 3 → 2), up to the
  // rounding of the Q8 products and inverses taken on the way: each moves a
  // window corner by up to about 0.6 pixels.
  const Affine f10 = ofTransform(link(1, 0)), f51 = ofTransform(link(5, 1)), f54 = ofTransform(link(5, 4));
  const Affine f43 = ofTransform(link(4, 3)), f32 = ofTransform(link(3, 2));
  const Affine to5 = f10 * f51;
  const Affine to4 = to5 * f54.inverse();
  struct Expected {
    Affine composed;
    int operations;
  };
  const Expected expected[] = {{f10, 0}, {to4 * (f32 * f43).inverse(), 6}, {to4 * f43.inverse(), 5}, {to4, 3}, {to5, 1}};
  // Walking the chain in the written order would put view 2 far off.
  EXPECT_GT(cornerDistance(to4 * (f43 * f32).inverse(), expected[1].composed), 20.0);
  for (int v = 1; v < 6; ++v) {
    EXPECT_EQ(rec->views[v]->inMosaic, 1) << v;
    ASSERT_NE(link(v, 0), nullptr) << v;
    const Affine stored = ofTransform(link(v, 0));
    const Expected& e = expected[v - 1];
    EXPECT_LE(cornerDistance(stored, e.composed), 0.01 + 0.65 * e.operations)
        << "view " << v << ", " << cornerDistance(stored, truth(poses[v], poses[0])) << " px from the truth";
  }
  freeTemplate(&rec);
}

}  // namespace

// A corrupt template whose reference view is flagged as outside the mosaic:
// the reference view then looks like a view to place, and its "link to
// itself" would address the slot of link(2, 0). It is reached either as an
// unplaced neighbour of the new view, or, with view 2 flagged outside as
// well, by the propagation from view 2. Both are skipped: that slot stays a
// placeholder and the reference view's flag as it was.
TEST_F(PlacementGeometryTest, ReferenceViewFlaggedOutsideTheMosaicIsNotFollowed) {
  const std::vector<FingerPoint> points = fingerPoints();
  // View 0 lies apart; view 2 anchors the mosaic on view 1; view 3 links to
  // views 1 and 2.
  const Pose poses[] = {{300, 0, 0}, {0, 0, 0}, {35, 8, 6}, {20, 4, 3}};
  struct Case {
    bool view2Outside;
    int32_t view3InMosaic;  // placed through view 2, or not placed at all
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.view2Outside ? "views 1 and 2 flagged outside" : "view 1 flagged outside");
    TemplateRecord* rec = newTemplate();
    ASSERT_NE(rec, nullptr);
    for (int v = 0; v < 4; ++v) {
      if (v == 3) {
        ASSERT_EQ(rec->refView, 1);
        ASSERT_EQ(rec->mosaicState, 1);
        ASSERT_EQ(rec->views[2]->inMosaic, 1);
        rec->views[1]->inMosaic = 0;
        if (c.view2Outside) rec->views[2]->inMosaic = 0;
      }
      FtrRecord* sample = viewSample(poses[v], points);
      int32_t added = 0, overlap = 0;
      EXPECT_EQ(enrollView(sample, rec, 80, &added, &overlap, 100), ALG_OK) << v;
      EXPECT_EQ(added, 1) << v;
      freeFtrRecord(&sample);
    }
    ASSERT_EQ(rec->nViews, 4u);
    EXPECT_NE(rec->links[rec->views[3]->linkBase + 1]->transform, nullptr);
    EXPECT_NE(rec->links[rec->views[3]->linkBase + 2]->transform, nullptr);
    EXPECT_EQ(rec->links[rec->views[2]->linkBase + 0]->transform, nullptr);
    EXPECT_EQ(rec->views[1]->inMosaic, 0);
    EXPECT_EQ(rec->views[2]->inMosaic, 1);
    EXPECT_EQ(rec->views[3]->inMosaic, c.view3InMosaic);
    freeTemplate(&rec);
  }
}
