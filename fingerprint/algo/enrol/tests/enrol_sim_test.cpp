// Enrolment of synthetic fingers with RegisterStep: the grading gates, the
// views and links a touch sequence leaves, near-duplicates dropped, progress
// to completion, link geometry and mosaic coverage against the touches'
// ground truth, the stored form, and exhausted memory at every allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "alg_api.h"
#include "alg_template_api.h"
#include "enrol/mosaic.h"
#include "features/ftr_record.h"
#include "testing/heap_checked_test.h"
#include "quality/image_quality.h"
#include "quality/valid_area.h"
#include "sim/finger/affine.h"
#include "testing/synthetic_enrolment.h"
#include "enrol/tests/template_builder.h"
#include "template/template_record.h"
#include "testing/test_allocator.h"

namespace {

using synthetic::Capture;

constexpr int kFingers = 3;
// Enough touches to reach 20 counted steps even after refusals and drops.
constexpr int kSequence = 40;
constexpr int kProbes = 2;
constexpr int32_t kOverlapLimit = 90;

// Borrows the record; it stays the session's and goes with it.
TemplateRecord* sessionRecord(RegSession* s) { return (*s->tmpl)->record; }

// What one call of RegisterStep returned and wrote, with the session's progress copied just after
// it.
struct StepResult {
  int32_t status, added, overlap, progress;
  RegStepInfo info;
};

// Runs the two calls a touch needs in order: ComputeRegFtr leaves the sample in the session and
// RegisterStep consumes it. With minSteps at 0, a sample that is not added is not counted either.
StepResult runStep(RegSession* s, Capture& capture, int32_t minSteps = 0, int32_t limit = kOverlapLimit) {
  FpImage image = capture.image();
  StepResult r{};
  r.added = -1;
  r.overlap = -1;
  EXPECT_EQ(ComputeRegFtr(&image, s), ALG_OK);
  r.status = RegisterStep(s, &image, capture.diffMap.data(), &r.info, &r.added, &r.overlap, minSteps, limit);
  r.progress = s->progress;
  return r;
}

// The template handle is fetched first because DestroyRegSession takes it along with the session.
// The session pointer is a copy, so the caller's own pointer is not cleared.
void destroy(RegSession* s) {
  TemplateHandle* own = nullptr;
  GetRegTemplate(s, &own);
  DestroyRegSession(&s, &own);
}

// One finger enrolled from its sequence until the session is full.
struct Enrolment {
  // Destroyed in TearDownTestSuite, since the tests of the suite share it.
  RegSession* session = nullptr;
  std::vector<StepResult> steps;
  std::vector<int> viewTouch;  // the touch behind each view
  std::vector<sim::finger::Impression> impressions;  // per view
};

// Ground-truth map between two views' sensor pixels (newer → older).
sim::finger::Affine truth(const Enrolment& e, int newer, int older) {
  return sim::finger::relativeTransform(e.impressions[static_cast<size_t>(newer)].sensorToMaster,
                                        e.impressions[static_cast<size_t>(older)].sensorToMaster);
}

// Link entries are fixed point with 256 for one, translations included: a third entry of 7680
// moves x by 30 pixels. The last row is not read, as the map is affine.
sim::finger::Point applyFixed(const AlgImage* t, sim::finger::Point p) {
  const auto* v = static_cast<const int32_t*>(t->data);
  return {(v[0] * p.x + v[1] * p.y + v[2]) / 256.0, (v[3] * p.x + v[4] * p.y + v[5]) / 256.0};
}

// The point is rounded before the bounds check, so -0.4 falls on column 0 while 79.6 becomes 80
// and lies outside.
bool inContact(const sim::finger::Impression& impression, sim::finger::Point p) {
  const long x = std::lround(p.x), y = std::lround(p.y);
  if (x < 0 || y < 0 || x >= 80 || y >= 80) return false;
  return impression.contactMask[static_cast<size_t>(y * 80 + x)] != 0;
}

// Mean distance over the skin both views share between the link's map and
// the ground truth; -1 when they share none.
double linkError(const Enrolment& e, int newer, int older, const AlgImage* t, double* worst) {
  // Every second pixel in both directions is tried, 1600 points in all. A point counts when it
  // lies on skin in the newer touch and its true image lies on skin in the older one.
  const sim::finger::Affine g = truth(e, newer, older);
  double sum = 0;
  int count = 0;
  *worst = 0;
  for (int y = 0; y < 80; y += 2) {
    for (int x = 0; x < 80; x += 2) {
      const sim::finger::Point p{static_cast<double>(x), static_cast<double>(y)};
      const sim::finger::Point q = g.apply(p);
      if (!inContact(e.impressions[static_cast<size_t>(newer)], p) ||
          !inContact(e.impressions[static_cast<size_t>(older)], q)) {
        continue;
      }
      const sim::finger::Point m = applyFixed(t, p);
      const double d = std::hypot(m.x - q.x, m.y - q.y);
      sum += d;
      *worst = std::max(*worst, d);
      ++count;
    }
  }
  // The -1 keeps a pair without common skin apart from a perfect link with error 0, and avoids a
  // division by zero.
  return count == 0 ? -1 : sum / count;
}

// The fingers are enrolled once for the whole suite because that is the slow part. The tests read
// the finished sessions and must leave them unchanged.
class EnrolSimTest : public HeapCheckedTest {
 protected:
  static void SetUpTestSuite() {
    dataset_ = new sim::finger::Dataset(synthetic::datasetOptions(83, kFingers, kSequence - synthetic::kEnrolmentTouches + kProbes));
    for (int f = 0; f < kFingers; ++f) {
      Enrolment e;
      e.session = CreateRegSession();
      for (int t = 0; t < kSequence; ++t) {
        sim::finger::Touch touch = synthetic::enrolmentTouch(*dataset_, f, t);
        Capture capture = synthetic::renderCapture(*dataset_, f, touch);
        const StepResult r = runStep(e.session, capture);
        // Stored before the full-session check, so the last entry of a completed sequence is the
        // refusal itself.
        e.steps.push_back(r);
        if (r.status == ALG_ENROLL_FULL) break;
        // A dropped view comes off the end of the template, and its index goes to the next one
        // accepted. Recording accepted touches alone keeps impressions[i] in step with view i.
        if (r.added == 1) {
          e.viewTouch.push_back(t);
          e.impressions.push_back(capture.impression);
        }
      }
      enrolments_.push_back(std::move(e));
    }
  }
  static void TearDownTestSuite() {
    for (Enrolment& e : enrolments_) destroy(e.session);
    enrolments_.clear();
    delete dataset_;
  }
  static sim::finger::Dataset* dataset_;
  static std::vector<Enrolment> enrolments_;
};

sim::finger::Dataset* EnrolSimTest::dataset_ = nullptr;
std::vector<Enrolment> EnrolSimTest::enrolments_;

TEST_F(EnrolSimTest, SequenceFillsTheSessionWithLinkedViews) {
  for (const Enrolment& e : enrolments_) {
    const TemplateRecord* rec = sessionRecord(e.session);
    int counted = 0, dropped = 0, refused = 0;
    for (const StepResult& r : e.steps) {
      switch (r.status) {
        case ALG_OK:
          // These runs use a minimum of 0 steps, so a counted step always has an added view, and
          // the counted steps can be compared with the number of views.
          EXPECT_EQ(r.added, 1);
          ++counted;
          // Twenty steps make 99 / 20 = 4 points plus 1 for each step: 5, 10 and so on up to 100.
          EXPECT_EQ(r.progress, std::min(100, 5 * counted));
          break;
        case ALG_SAMPLE_REJECTED:
          EXPECT_EQ(r.added, 0);
          // With the template far from full, a rejection here has to come from the overlap, which
          // must be strictly above the limit.
          EXPECT_GT(r.overlap, kOverlapLimit);
          ++dropped;
          break;
        case ALG_LOW_COVER:
        case ALG_LOW_QUALITY:
          ++refused;
          break;
        case ALG_ENROLL_FULL:
          EXPECT_EQ(counted, 20);
          break;
        default:
          ADD_FAILURE() << "status " << r.status;
      }
    }
    std::printf("enrolment: %zu touches, %d views, %d near-duplicates dropped, %d refused by grading\n",
                e.steps.size(), counted, dropped, refused);
    EXPECT_EQ(e.steps.back().status, ALG_ENROLL_FULL) << "the sequence completes";
    EXPECT_EQ(e.session->progress, 100);
    ASSERT_EQ(rec->nViews, 20u);
    // One empty link for the first view plus one for each pair: 1 + 190 = 191.
    EXPECT_EQ(rec->nLinks, 1u + 20u * 19u / 2u);
    EXPECT_EQ(rec->mosaicState, 1);
    for (uint32_t v = 0; v < rec->nViews; ++v) {
      // View 1 starts at entry 1, view 2 at 2, view 3 at 4 and view 4 at 7. Drops must not leave
      // gaps in this sequence.
      EXPECT_EQ(rec->views[v]->linkBase, v == 0 ? 0 : static_cast<int32_t>(v * (v - 1) / 2 + 1));
      EXPECT_EQ(rec->views[v]->ageRank, static_cast<int32_t>(v));
      EXPECT_EQ(rec->info.viewOrder[v], static_cast<int32_t>(v));
      EXPECT_GT(rec->views[v]->quality, 65);
    }
  }
}

// Links fitted directly between two views, and the links to the reference
// view that placement rewrote by composing links (through an anchored
// neighbour or a chain walk), against the ground truth of the two touches.
// The fits come from 5 to 15 matched keypoints with a 2.5-pixel tolerance
// under elastic distortion, so single links stray by a pixel or two; a
// composition in the wrong order strays by tens of pixels.
TEST_F(EnrolSimTest, LinksAgreeWithTheGroundTruth) {
  // The two groups have separate bounds because a composed link adds up the errors of the fits it
  // was made from.
  std::vector<double> direct, reference;
  double worstPixel = 0;
  for (const Enrolment& e : enrolments_) {
    const TemplateRecord* rec = sessionRecord(e.session);
    for (uint32_t a = 1; a < rec->nViews; ++a) {
      // Links are held by the newer view, so b runs over the views older than a.
      for (uint32_t b = 0; b < a; ++b) {
        const AlgImage* t = rec->links[rec->views[a]->linkBase + b]->transform;
        if (t == nullptr) continue;
        double worst = 0;
        const double mean = linkError(e, static_cast<int>(a), static_cast<int>(b), t, &worst);
        if (mean < 0) continue;
        // Links that touch the reference are the ones placement may rewrite; a direct fit to the
        // reference also falls in this group.
        const bool toReference = static_cast<int>(a) == rec->refView || static_cast<int>(b) == rec->refView;
        (toReference ? reference : direct).push_back(mean);
        worstPixel = std::max(worstPixel, worst);
      }
    }
  }
  auto share = [](const std::vector<double>& v, double limit) {
    // An empty list gives 0, which fails a lower bound instead of passing it.
    return v.empty() ? 0.0 : static_cast<double>(std::count_if(v.begin(), v.end(), [&](double x) { return x <= limit; })) / v.size();
  };
  // Takes its list by value because it sorts it, and returns the upper of the two middle values
  // when the count is even.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::printf("link geometry: %zu direct links, median error %.2f px, %.0f %% within 1.5 px; %zu reference links, "
              "median %.2f px, %.0f %% within 1.5 px; worst pixel %.1f px\n",
              direct.size(), median(direct), 100 * share(direct, 1.5), reference.size(), median(reference),
              100 * share(reference, 1.5), worstPixel);
  // The sizes are checked first, since the median of an empty list is 0 and would meet the bounds
  // below.
  ASSERT_GT(direct.size(), 20u * kFingers);
  ASSERT_GT(reference.size(), 10u * kFingers);
  EXPECT_LE(median(direct), 2.5);
  EXPECT_LE(median(reference), 6.0);
  EXPECT_GE(share(reference, 12.0), 0.9);
}

TEST_F(EnrolSimTest, MosaicCoversTheUnionOfThePlacedTouches) {
  for (const Enrolment& e : enrolments_) {
    const TemplateRecord* rec = sessionRecord(e.session);
    const AlgImage* canvas = rec->mosaic;
    // The canvas width counts bytes of eight pixels, and the height counts rows. The truth map
    // uses one byte per pixel instead.
    const int width = 8 * canvas->width, height = canvas->height;
    std::vector<uint8_t> truthMap(static_cast<size_t>(width * height), 0);
    // Every view with a transform to the reference view, and the reference
    // view itself, as rebuildMosaic reads the template.
    for (uint32_t v = 0; v < rec->nViews; ++v) {
      const int ref = rec->refView;
      // The reference has to be recognised before any lookup: it has no link to itself, and the
      // index computed for it would belong to another link.
      const bool placed = static_cast<int>(v) == ref ||
                          (static_cast<int>(v) > ref ? rec->links[rec->views[v]->linkBase + ref]->transform
                                                     : rec->links[rec->views[ref]->linkBase + v]->transform) !=
                              nullptr;
      if (!placed) continue;
      // Here v may be older than the reference. The ground truth can be taken in either direction,
      // so unlike a link it needs no inversion.
      const sim::finger::Affine g = truth(e, static_cast<int>(v), ref);
      const sim::finger::Impression& imp = e.impressions[v];
      for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
          if (imp.contactMask[static_cast<size_t>(y * 80 + x)] == 0) continue;
          const sim::finger::Point q = g.apply({static_cast<double>(x), static_cast<double>(y)});
          // mosaicX and mosaicY say where the reference view's corner lies on the canvas, so they
          // are added after mapping into that view.
          const long cx = std::lround(q.x) + rec->mosaicX, cy = std::lround(q.y) + rec->mosaicY;
          if (cx >= 0 && cy >= 0 && cx < width && cy < height) truthMap[static_cast<size_t>(cy * width + cx)] = 1;
        }
      }
    }
    int both = 0, either = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Pixels are packed from the lowest bit up: column 10 is bit 2 of byte 1.
        const bool m = (static_cast<const uint8_t*>(canvas->data)[y * canvas->width + x / 8] >> (x % 8)) & 1;
        const bool t = truthMap[static_cast<size_t>(y * width + x)] != 0;
        both += m && t;
        either += m || t;
      }
    }
    // Intersection over union, so uncovered skin and coverage without skin both lower the ratio.
    const double ratio = static_cast<double>(both) / either;
    std::printf("mosaic: %d covered pixels, ground-truth union overlap ratio %.3f\n", countMaskBits(canvas), ratio);
    // Footprints are whole squares, skin maps only the touched part, and
    // composed reference links stray by a few pixels.
    EXPECT_GE(ratio, 0.7);
  }
}

TEST_F(EnrolSimTest, EnrolledTemplateStoresIdenticallyAndRecognisesItsFinger) {
  for (int f = 0; f < kFingers; ++f) {
    TemplateHandle* own = nullptr;
    ASSERT_EQ(GetRegTemplate(enrolments_[static_cast<size_t>(f)].session, &own), ALG_OK);
    std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(own)));
    ASSERT_EQ(SerializeTemplate(own, blob.data()), ALG_OK);
    TemplateHandle* reloaded = nullptr;
    ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &reloaded), ALG_OK);
    std::vector<uint8_t> again(static_cast<size_t>(GetSerializedTemplateSize(reloaded)));
    ASSERT_EQ(SerializeTemplate(reloaded, again.data()), ALG_OK);
    // Writing the reloaded template must give the same bytes, which shows that nothing in the
    // stored form is lost or changed by reading it.
    EXPECT_EQ(again, blob);

    for (int p = 0; p < kProbes; ++p) {
      // The two kProbes terms cancel, which leaves kSequence - kEnrolmentTouches + p. These are
      // the last indices of the extra touches requested in SetUpTestSuite.
      FtrRecord* probe = synthetic::probeFeatures(*dataset_, f, kSequence - synthetic::kEnrolmentTouches + p - kProbes + kProbes);
      TemplateHandle* all[kFingers];
      for (int g = 0; g < kFingers; ++g) {
        TemplateHandle* h = nullptr;
        GetRegTemplate(enrolments_[static_cast<size_t>(g)].session, &h);
        // The finger under test competes through its reloaded template, the others through their
        // live ones.
        all[g] = g == f ? reloaded : h;
      }
      // The start value is -2 because -1 is a meaningful index, the answer for no match.
      int32_t index = -2, patch = -2, score = -2, update = -2;
      ASSERT_EQ(recognizeLimited(&probe, all, kFingers, &index, &patch, &score, &update, 43), ALG_OK);
      // A missed probe is tolerated; naming a different finger is not.
      EXPECT_TRUE(index == f || index == -1) << "finger " << f << " named " << index;
      freeFtrRecord(&probe);
    }
    DestroyTemplate(&reloaded);
  }
}

// Gives each test an empty session of its own, so steps can be followed from the first sample on.
class EnrolStepTest : public HeapCheckedTest {
 protected:
  void SetUp() override {
    // The base class goes first here and last in TearDown, so the session and the dataset live
    // entirely between its two calls.
    HeapCheckedTest::SetUp();
    dataset_ = std::make_unique<sim::finger::Dataset>(synthetic::datasetOptions(5, 2, 1));
    session_ = CreateRegSession();
  }
  void TearDown() override {
    destroy(session_);
    dataset_.reset();
    HeapCheckedTest::TearDown();
  }
  // Varies one fixed touch of the finger by offset, rotation and seed, with full coverage and no
  // distortion. Equal arguments give the same touch, and an offset in pixels leads to an overlap
  // that can be worked out by hand.
  Capture touch(int finger, double dx, double dy, double rotation = 0, std::uint64_t seed = 1) {
    sim::finger::Touch t = synthetic::enrolmentTouch(*dataset_, finger, 0);
    t.center = {t.center.x + dx, t.center.y + dy};
    t.rotation = rotation;
    t.coverage = 1;
    t.distortion = 0;
    t.seed = seed;
    return synthetic::renderCapture(*dataset_, finger, t);
  }
  TemplateRecord* rec() { return sessionRecord(session_); }
  std::unique_ptr<sim::finger::Dataset> dataset_;
  RegSession* session_ = nullptr;
};

TEST_F(EnrolStepTest, FirstSampleDuplicateAndShiftedSample) {
  Capture first = touch(0, 0, 0);
  const StepResult a = runStep(session_, first);
  EXPECT_EQ(a.status, ALG_OK);
  EXPECT_EQ(a.added, 1);
  EXPECT_EQ(a.overlap, 0);
  EXPECT_EQ(a.progress, 5);
  // There is nothing to compare the first view with, so its area is the whole 80 by 80 square and
  // its overlap stays 0.
  EXPECT_EQ(rec()->views[0]->area, 6400);
  EXPECT_EQ(rec()->nLinks, 1u);
  EXPECT_EQ(rec()->mosaic->width, 10);
  EXPECT_EQ(countMaskBits(rec()->mosaic), 6400);
  EXPECT_EQ(session_->ftr, nullptr) << "the sample is consumed";

  // The same touch again: identity link, full overlap, dropped.
  const StepResult b = runStep(session_, first);
  EXPECT_EQ(b.status, ALG_SAMPLE_REJECTED);
  EXPECT_EQ(b.added, 0);
  // A repeated touch adds no pixel, and a gain of 0 gives 100 - 0 = 100.
  EXPECT_EQ(b.overlap, 100);
  EXPECT_EQ(rec()->nViews, 1u);
  EXPECT_EQ(rec()->nLinks, 1u);
  // The duplicate anchored the mosaic on view 0 before it was dropped, and that anchoring outlives
  // it.
  EXPECT_EQ(rec()->mosaicState, 1);
  EXPECT_EQ(rec()->refView, 0);
  EXPECT_EQ(session_->steps, 1);

  // With minSteps the refused duplicate is still counted.
  const StepResult c = runStep(session_, first, 5);
  // One step has been counted and five are asked for, so the status is OK even though the view was
  // dropped. Callers have to look at added to tell the difference.
  EXPECT_EQ(c.status, ALG_OK);
  EXPECT_EQ(c.added, 0);
  EXPECT_EQ(session_->steps, 2);

  // 30 pixels across the finger: 30 × 79 new pixels.
  Capture shifted = touch(0, 30, 0);
  const StepResult d = runStep(session_, shifted);
  EXPECT_EQ(d.status, ALG_OK);
  EXPECT_EQ(d.added, 1);
  // A gain of 2370 gives 100 - 237000 / 6401 = 63. The tolerance leaves room for a fitted shift
  // that is slightly off.
  EXPECT_NEAR(d.overlap, 63, 6);
  EXPECT_EQ(rec()->nViews, 2u);
  EXPECT_EQ(rec()->nLinks, 2u);
  EXPECT_EQ(rec()->views[1]->inMosaic, 1);
  EXPECT_NEAR(rec()->views[1]->area, 2370, 300);
  EXPECT_NEAR(countMaskBits(rec()->mosaic), 6400 + 2370, 300);
}

TEST_F(EnrolStepTest, SampleOfAnotherFingerStaysWithoutLinkOrPlace) {
  Capture first = touch(0, 0, 0);
  Capture other = touch(1, 0, 0);
  ASSERT_EQ(runStep(session_, first).added, 1);
  const StepResult r = runStep(session_, other);
  EXPECT_EQ(r.status, ALG_OK);
  // A sample that matches nothing is still kept, since a touch elsewhere on the finger looks the
  // same to the step.
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.overlap, 0);
  EXPECT_EQ(rec()->views[1]->area, 6400);
  EXPECT_EQ(rec()->views[1]->inMosaic, 0);
  // Entry 1 is the new view's link to view 0; it exists, but without a transform.
  EXPECT_EQ(rec()->links[1]->transform, nullptr);
  EXPECT_EQ(rec()->mosaicState, 0);
}

// A template of 43 views takes nothing more and says so.
TEST_F(EnrolStepTest, FullTemplateAddsNothing) {
  // The session's own record is released before another takes its place; the new one then goes
  // with the session.
  freeTemplate(&(*session_->tmpl)->record);
  (*session_->tmpl)->record = enrol_test::blankTemplate(43);
  const std::vector<uint8_t> before = enrol_test::templateBytes(rec());
  Capture capture = touch(0, 0, 0);
  const StepResult r = runStep(session_, capture);
  // The refusal shows only through added, and with a minimum of 0 steps that becomes a rejection.
  // The overlap stays 0 because nothing was measured.
  EXPECT_EQ(r.status, ALG_SAMPLE_REJECTED);
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.overlap, 0);
  EXPECT_EQ(session_->steps, 0);
  EXPECT_EQ(enrol_test::templateBytes(rec()), before);
}

// Gates in order, with the template left as it was.
TEST_F(EnrolStepTest, GradingGatesRefuseBeforeAnythingChanges) {
  Capture good = touch(0, 0, 0);
  ASSERT_EQ(runStep(session_, good).status, ALG_OK);
  // The whole template is compared as bytes, so a change to any stored field by a refused sample
  // would show.
  const std::vector<uint8_t> before = enrol_test::templateBytes(rec());

  // Difference maps whose valid area is exactly 80 and 81 percent: the first
  // z pixels without a finger, the rest touched.
  auto mapWithArea = [](int32_t wanted) {
    // The untouched part grows four pixels at a time until the library reports the wanted
    // percentage. If no map does, the empty result fails the size check in the caller.
    for (int z = 0; z <= 6400; z += 4) {
      std::vector<uint8_t> map(6400, 40);
      std::fill(map.begin(), map.begin() + z, 0);
      AlgImage image{80, 80, 80, 6400, 1, map.data()};
      int32_t area = 0;
      computeValidArea(&image, &area);
      if (area == wanted) return map;
    }
    return std::vector<uint8_t>();
  };
  // The capture's pixels blended towards white until its quality is
  // exactly `wanted`: quality falls as the ridges fade.
  auto withQuality = [](Capture capture, int32_t wanted) {
    // Blending starts from the original pixels each time, so the rounding of one attempt does not
    // carry into the next.
    const std::vector<uint8_t> original = capture.enhanced.pixels;
    for (int keep = 256; keep >= 0; --keep) {
      for (size_t i = 0; i < original.size(); ++i) {
        // Scales the distance from white by keep / 256: a pixel of 55 at keep 128 becomes 255 -
        // 200 * 128 / 256 = 155. At 256 the pixel is unchanged, and at 0 it is white.
        capture.enhanced.pixels[i] = static_cast<uint8_t>(255 - ((255 - original[i]) * keep) / 256);
      }
      AlgImage image{80, 80, 80, 6400, 1, capture.enhanced.pixels.data()};
      int32_t quality = 0, share = 0;
      computeQuality(&image, &quality, &share);
      if (quality == wanted) return capture;
    }
    // An empty image marks a quality that was not reached; the callers check the size before using
    // it.
    capture.enhanced.pixels.clear();
    return capture;
  };
  struct Case {
    const char* name;
    int32_t area;
    int32_t quality;  // -1: the capture as rendered
    int32_t status;
  };
  const Case cases[] = {
      {"area 80", 80, -1, ALG_LOW_COVER},
      {"area 80 and low quality: area first", 80, 0, ALG_LOW_COVER},
      {"area 81 but low quality", 81, 0, ALG_LOW_QUALITY},
      {"area 81 and quality 65", 81, 65, ALG_LOW_QUALITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture capture = touch(0, 20, 0);
    capture.diffMap = mapWithArea(c.area);
    ASSERT_EQ(capture.diffMap.size(), 6400u);
    // The quality is taken from the enhanced pixels and the area from the difference map, so
    // changing one leaves the other as set.
    if (c.quality >= 0) capture = withQuality(capture, c.quality);
    ASSERT_EQ(capture.enhanced.pixels.size(), 6400u);
    const StepResult r = runStep(session_, capture);
    EXPECT_EQ(r.status, c.status);
    // Both grades are reported on refusal too, so the caller can tell the user what was wrong with
    // the touch.
    EXPECT_EQ(r.info.area, c.area);
    if (c.quality >= 0) {
      EXPECT_EQ(r.info.quality, c.quality);
    }
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.overlap, 0);
    EXPECT_EQ(enrol_test::templateBytes(rec()), before);
    // The one step belongs to the first good sample; refused captures do not count.
    EXPECT_EQ(session_->steps, 1);
    EXPECT_EQ(session_->ftr, nullptr);
  }
  // Area 81 and quality 66 pass both gates.
  Capture passing = withQuality(touch(0, 20, 0), 66);
  ASSERT_EQ(passing.enhanced.pixels.size(), 6400u);
  passing.diffMap = mapWithArea(81);
  const StepResult pass = runStep(session_, passing);
  EXPECT_EQ(pass.status, ALG_OK);
  EXPECT_EQ(pass.info.quality, 66);
  EXPECT_EQ(pass.info.area, 81);

  // A full session grades, then refuses.
  session_->steps = session_->maxSteps;
  const StepResult full = runStep(session_, good);
  EXPECT_EQ(full.status, ALG_ENROLL_FULL);
  EXPECT_GT(full.info.quality, 65);
}

TEST_F(EnrolStepTest, BadArgumentsWriteNothingAndReleaseTheSample) {
  Capture capture = touch(0, 0, 0);
  FpImage image = capture.image();
  RegStepInfo info{};
  // The value 7 is one the step would overwrite, as it sets both outputs to 0 once its arguments
  // pass.
  int32_t added = 7, overlap = 7;
  EXPECT_EQ(RegisterStep(nullptr, &image, capture.diffMap.data(), &info, &added, &overlap, 0, 90), ALG_BAD_PARAM);
  EXPECT_EQ(RegisterStep(session_, &image, capture.diffMap.data(), &info, &added, &overlap, 0, 90), ALG_BAD_PARAM)
      << "no sample";
  // Each case spoils one argument and leaves the others valid, so the result can be put down to
  // that argument.
  struct Case {
    const char* name;
    bool nullImage, nullMap, nullInfo, nullAdded, nullOverlap, wrongSize;
  };
  const Case cases[] = {
      {"image", true, false, false, false, false, false},
      {"difference map", false, true, false, false, false, false},
      {"info", false, false, true, false, false, false},
      {"added", false, false, false, true, false, false},
      {"overlap", false, false, false, false, true, false},
      {"image size", false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sample is needed for every case because the call before it consumed the last one,
    // even though it failed.
    ASSERT_EQ(ComputeRegFtr(&image, session_), ALG_OK);
    FpImage used = image;
    if (c.wrongSize) used.width = 79;
    added = 7;
    overlap = 7;
    info = {};
    EXPECT_EQ(RegisterStep(session_, c.nullImage ? nullptr : &used, c.nullMap ? nullptr : capture.diffMap.data(),
                           c.nullInfo ? nullptr : &info, c.nullAdded ? nullptr : &added,
                           c.nullOverlap ? nullptr : &overlap, 0, 90),
              ALG_BAD_PARAM);
    // Arguments are checked before the outputs are cleared, so a refused call must leave the
    // caller's values standing.
    EXPECT_EQ(added, 7);
    EXPECT_EQ(overlap, 7);
    EXPECT_EQ(info.quality, 0);
    EXPECT_EQ(session_->ftr, nullptr);
    EXPECT_EQ(rec()->nViews, 0u);
  }
}

// Every allocation of a step that anchors and places views, failed in turn.
TEST_F(EnrolStepTest, ExhaustedMemoryAtEveryAllocationKeepsTheTemplate) {
  const double placements[][2] = {{0, 0}, {30, 0}, {0, 30}, {30, 30}};
  for (const auto& p : placements) {
    Capture c = touch(0, p[0], p[1]);
    // All four must stay as views, so that the step under test has several neighbours to link and
    // place.
    ASSERT_EQ(runStep(session_, c).added, 1);
  }
  // A fifth touch between the others links to all of them.
  Capture next = touch(0, 15, 12, 0.05, 9);
  const std::vector<uint8_t> before = enrol_test::templateBytes(rec());
  // A shallow copy whose counters alone are used later; its pointers still belong to the session.
  const RegSession counters = *session_;

  // Builds the same starting point for every run from the stored bytes. Serialised templates do
  // not carry the session's counters, so those are set by hand.
  auto freshSession = [&]() {
    RegSession* s = CreateRegSession();
    TemplateHandle* loaded = nullptr;
    EXPECT_EQ(DeserializeTemplate(before.data(), static_cast<int32_t>(before.size()), &loaded), ALG_OK);
    freeTemplate(&(*s->tmpl)->record);
    (*s->tmpl)->record = loaded->record;
    // The record now belongs to the session. Clearing the pointer keeps DestroyTemplate from
    // freeing it as well.
    loaded->record = nullptr;
    DestroyTemplate(&loaded);
    s->steps = counters.steps;
    s->progress = counters.progress;
    FpImage image = next.image();
    // Features are computed here, before a failure is armed, so k counts allocations of
    // RegisterStep and none of the extraction.
    EXPECT_EQ(ComputeRegFtr(&image, s), ALG_OK);
    return s;
  };

  RegSession* reference = freshSession();
  test_allocator::reset();
  FpImage image = next.image();
  RegStepInfo info{};
  int32_t added = 0, overlap = 0;
  const int32_t normal = RegisterStep(reference, &image, next.diffMap.data(), &info, &added, &overlap, 0, 90);
  // Read straight after the call, so that later helpers cannot add to the number of allocations to
  // fail.
  const int64_t allocations = test_allocator::stats().allocations;
  ASSERT_EQ(normal, ALG_OK);
  ASSERT_EQ(added, 1);
  const std::vector<uint8_t> enrolled = enrol_test::templateBytes(sessionRecord(reference));
  destroy(reference);

  int noMemory = 0, unnoticed = 0;
  // Allocations are counted from 1, because 0 is the value that switches failures off.
  for (int64_t k = 1; k <= allocations; ++k) {
    // Taken before the session is built, so that after destroy the number of live blocks must
    // return to exactly this value.
    const int64_t baseline = test_allocator::stats().liveBlocks;
    RegSession* s = freshSession();
    test_allocator::failAllocation(k);
    const int32_t status = RegisterStep(s, &image, next.diffMap.data(), &info, &added, &overlap, 0, 90);
    // Failures are switched off before the template is serialised for comparison, which may
    // allocate too.
    test_allocator::failAllocation(0);
    EXPECT_EQ(s->ftr, nullptr);
    const std::vector<uint8_t> after = enrol_test::templateBytes(sessionRecord(s));
    if (status == ALG_NO_MEMORY) {
      ++noMemory;
      // A reported failure has to undo everything, including the new view, rewritten links,
      // placement flags and the redrawn mosaic.
      EXPECT_EQ(after, before) << "allocation " << k;
      EXPECT_EQ(added, 0);
      // A step that ran out of memory is not counted, so the same touch can be tried again.
      EXPECT_EQ(s->steps, counters.steps);
    } else {
      // Matching and similarity treat a failed scratch allocation as a
      // weaker match: a consistent template, maybe not the same one.
      ++unnoticed;
      EXPECT_TRUE(status == ALG_OK || status == ALG_SAMPLE_REJECTED) << "allocation " << k << ": " << status;
      // The outcome may be the usual template, a refused view or a different but changed template.
      // What must not happen is an added view that leaves the template as it was.
      EXPECT_TRUE(after == enrolled || added == 0 || after != before) << k;
    }
    destroy(s);
    EXPECT_EQ(test_allocator::stats().liveBlocks, baseline) << "allocation " << k << ": nothing kept";
  }
  std::printf("exhausted memory: %lld allocations, %d reported, %d absorbed by matching\n",
              static_cast<long long>(allocations), noMemory, unnoticed);
  // At least one failure has to be reported, or the rollback would not have been exercised at all.
  EXPECT_GT(noMemory, 0);
}

}  // namespace
