// recognizeLimited on synthetic fingers: a template of nine touches per
// finger, probed with the finger's held-out touches and with other fingers.
#include "match/recognize.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/heap_checked_test.h"
#include "testing/synthetic_enrolment.h"
#include "testing/test_allocator.h"
#include "template/template_format.h"

namespace {

constexpr int kFingers = 6;
constexpr int kProbesPerFinger = 4;
// Above the nine touches enrolled per finger, so the limit cuts off no view unless a test passes
// its own.
constexpr int32_t kViewLimit = 16;

// The free function takes the address of a pointer, so it is given the address of the deleter's
// own parameter; the unique_ptr calls this only for a non-null record.
struct FeatureDeleter {
  void operator()(FtrRecord* record) const { freeFtrRecord(&record); }
};
using FeaturePtr = std::unique_ptr<FtrRecord, FeatureDeleter>;

struct HandleDeleter {
  void operator()(TemplateHandle* handle) const { DestroyTemplate(&handle); }
};
using HandlePtr = std::unique_ptr<TemplateHandle, HandleDeleter>;

struct Outcome {
  int32_t status, index, patch, score, update;
};

// Fills the outputs with four different markers before the call, so a test can tell a value that
// was written from one left alone: update still 96 means that nothing stored an update. The probe
// is a by-value parameter because the library wants the address of a record pointer. Neither the
// probe nor the templates change owner.
Outcome recognize(FtrRecord* probe, std::vector<TemplateHandle*> templates, int32_t viewLimit = kViewLimit) {
  Outcome o{0, 99, 98, 97, 96};
  o.status = recognizeLimited(&probe, templates.data(), static_cast<int32_t>(templates.size()), &o.index,
                              &o.patch, &o.score, &o.update, viewLimit);
  return o;
}

// Holds one data set, one template per finger and all probes for the whole suite, since they are
// built once and shared by the tests. A test that altered them would change the input of those
// that run after it.
class SyntheticFingers : public HeapCheckedTest {
 protected:
  // Fills both vectors in finger order, which the tests rely on: templates_[f] belongs to finger
  // f, so an index reported over the whole array can be compared with a finger number, and
  // probes_[0] is a touch of finger 0. Six fingers with four probes each give 24 probes.
  static void SetUpTestSuite() {
    dataset_ = new sim::finger::Dataset(synthetic::datasetOptions(61, kFingers, kProbesPerFinger));
    for (int f = 0; f < kFingers; ++f) {
      templates_.emplace_back(synthetic::enrolFinger(*dataset_, f));
      for (int m = 0; m < kProbesPerFinger; ++m) {
        probes_.push_back({f, FeaturePtr(synthetic::probeFeatures(*dataset_, f, m))});
      }
    }
  }
  // Frees records and templates here instead of leaving them to the destruction of static objects
  // after main.
  static void TearDownTestSuite() {
    probes_.clear();
    templates_.clear();
    delete dataset_;
  }
  // The pointers are borrowed from templates_, which keeps ownership.
  static std::vector<TemplateHandle*> all() {
    std::vector<TemplateHandle*> out;
    for (const HandlePtr& t : templates_) out.push_back(t.get());
    return out;
  }

  struct Probe {
    // The finger the touch really comes from, the truth that results are judged against.
    int finger;
    FeaturePtr features;
  };
  static sim::finger::Dataset* dataset_;
  static std::vector<HandlePtr> templates_;
  static std::vector<Probe> probes_;
};

sim::finger::Dataset* SyntheticFingers::dataset_ = nullptr;
std::vector<HandlePtr> SyntheticFingers::templates_;
std::vector<SyntheticFingers::Probe> SyntheticFingers::probes_;

// Compares each of the 24 probes with each of the 6 templates: 24 genuine comparisons and 120 with
// another finger.
TEST_F(SyntheticFingers, AcceptsHeldOutImpressionsAndRejectsOtherFingers) {
  int genuine = 0, genuineAccepted = 0, impostor = 0, impostorAccepted = 0;
  for (const Probe& p : probes_) {
    for (int f = 0; f < kFingers; ++f) {
      const Outcome o = recognize(p.features.get(), {templates_[f].get()});
      ASSERT_EQ(o.status, ALG_OK);
      // The array holds a single template, so index 0 means accepted, whichever finger f is.
      const bool accepted = o.index == 0;
      if (accepted) {
        // The bounds are the scores of views with 5 and 21 inliers scaled to percent: (58 × 100)
        // >> 8 = 22 and (244 × 100) >> 8 = 95.
        EXPECT_GE(o.score, 22);
        EXPECT_LE(o.score, 95);
        EXPECT_TRUE(o.update == -1 || o.update == 0);
      } else {
        EXPECT_EQ(o.index, -1);
        EXPECT_EQ(o.score, 0);
        EXPECT_EQ(o.update, 96) << "update untouched without a match";
      }
      (f == p.finger ? genuine : impostor) += 1;
      (f == p.finger ? genuineAccepted : impostorAccepted) += accepted ? 1 : 0;
    }
  }
  // At least half of the genuine comparisons must match, 12 of 24; multiplying avoids the rounding
  // of a division. Not one false match is tolerated.
  EXPECT_GE(genuineAccepted * 2, genuine) << genuineAccepted << " of " << genuine << " genuine";
  EXPECT_EQ(impostorAccepted, 0) << impostorAccepted << " of " << impostor << " impostor";
}

// Over the whole array the first matching template wins: a genuine probe
// names its own finger or nothing.
TEST_F(SyntheticFingers, ArrayReportsTheProbesOwnFinger) {
  for (const Probe& p : probes_) {
    const Outcome o = recognize(p.features.get(), all());
    ASSERT_EQ(o.status, ALG_OK);
    EXPECT_TRUE(o.index == p.finger || o.index == -1) << "finger " << p.finger << " named " << o.index;
  }
}

// The touch enrolled as view 0 accepts early at that view with every
// collected pair an inlier: whichPatch 0, update 0, score (244 × 100) >> 8.
TEST_F(SyntheticFingers, EnrolledTouchAcceptsEarlyAtItsView) {
  FeaturePtr probe(synthetic::viewFeatures(*dataset_, 2, 0));
  const Outcome o = recognize(probe.get(), {templates_[2].get()});
  EXPECT_EQ(o.index, 0);
  EXPECT_EQ(o.update, 0);
  EXPECT_EQ(o.patch, 0);
  EXPECT_EQ(o.score, (244 * 100) >> 8);
}

TEST_F(SyntheticFingers, NullAndEmptyTemplatesAreSkipped) {
  TemplateHandle empty{nullptr};
  FtrRecord* probe = probes_[0].features.get();
  const Outcome plain = recognize(probe, {templates_[0].get()});
  const Outcome skipped = recognize(probe, {nullptr, &empty, templates_[0].get()});
  ASSERT_EQ(skipped.status, ALG_OK);
  // The reported index is the position in the caller's array with the skipped entries counted, so
  // the template moves from 0 to 2. A miss in the plain call must stay a miss.
  EXPECT_EQ(skipped.index, plain.index == 0 ? 2 : -1);
  EXPECT_EQ(skipped.score, plain.score);

  // Calls the library directly with a count of 0 and a real array. Through the helper an empty
  // vector could hand over a null pointer, which is refused as a bad parameter instead of giving
  // an ordinary miss.
  TemplateHandle* noTemplates[1] = {templates_[0].get()};
  Outcome none{0, 99, 98, 97, 96};
  none.status = recognizeLimited(&probe, noTemplates, 0, &none.index, &none.patch, &none.score, &none.update,
                                 kViewLimit);
  EXPECT_EQ(none.status, ALG_OK);
  EXPECT_EQ(none.index, -1);
  EXPECT_EQ(none.score, 0);
  EXPECT_EQ(none.update, 96);
  EXPECT_EQ(none.patch, 98);
}

TEST_F(SyntheticFingers, ViewLimitBoundsTheViewsCompared) {
  // Touch 0 is always view 0 of an enrolled template.
  FeaturePtr probe(synthetic::viewFeatures(*dataset_, 1, 0));
  const Outcome within = recognize(probe.get(), {templates_[1].get()}, 5);
  EXPECT_EQ(within.index, 0);
  // A limit of 0 leaves nothing to compare, so even an enrolled touch finds no match.
  const Outcome noViews = recognize(probe.get(), {templates_[1].get()}, 0);
  EXPECT_EQ(noViews.index, -1);
  EXPECT_EQ(noViews.score, 0);
  // A limit far beyond the stored views must behave like the number of views. Equal scores also
  // show that the views after the fifth do not change the result for this touch.
  const Outcome beyond = recognize(probe.get(), {templates_[1].get()}, 1000);
  EXPECT_EQ(beyond.index, within.index);
  EXPECT_EQ(beyond.score, within.score);
}

// A probe without keypoints is a valid call that misses: the status is ALG_OK, index and score are
// written as -1 and 0, and update keeps its marker.
TEST_F(SyntheticFingers, ProbeWithoutKeypointsMatchesNothing) {
  FeaturePtr probe(newFtrRecord());
  const Outcome o = recognize(probe.get(), all());
  EXPECT_EQ(o.status, ALG_OK);
  EXPECT_EQ(o.index, -1);
  EXPECT_EQ(o.score, 0);
  EXPECT_EQ(o.update, 96);
}

// Each call spoils one pointer only, so a missing check cannot hide behind another. The probe has
// two cases, a null address and the address of a null record. All four outputs start at 5, hence
// the sum of 20.
TEST_F(SyntheticFingers, NullArgumentsAreRefused) {
  FtrRecord* probe = probes_[0].features.get();
  FtrRecord* nullProbe = nullptr;
  TemplateHandle* templates[1] = {templates_[0].get()};
  int32_t index = 5, patch = 5, score = 5, update = 5;
  EXPECT_EQ(recognizeLimited(nullptr, templates, 1, &index, &patch, &score, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&nullProbe, templates, 1, &index, &patch, &score, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&probe, nullptr, 1, &index, &patch, &score, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&probe, templates, 1, nullptr, &patch, &score, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&probe, templates, 1, &index, nullptr, &score, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&probe, templates, 1, &index, &patch, nullptr, &update, 16), ALG_BAD_PARAM);
  EXPECT_EQ(recognizeLimited(&probe, templates, 1, &index, &patch, &score, nullptr, 16), ALG_BAD_PARAM);
  EXPECT_EQ(index + patch + score + update, 20) << "nothing written";
}

// A stored and reloaded template recognises exactly as the original.
TEST_F(SyntheticFingers, ReloadedTemplateRecognisesTheSame) {
  TemplateHandle* original = templates_[3].get();
  // SerializeTemplate receives no capacity, so the buffer must have the reported size before the
  // call.
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(original)));
  ASSERT_EQ(SerializeTemplate(original, blob.data()), ALG_OK);
  TemplateHandle* raw = nullptr;
  ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &raw), ALG_OK);
  // Takes ownership at once, so the copy is freed however the test ends.
  HandlePtr reloaded(raw);
  // Misses are compared as well: both outcomes then keep the same markers in patch and update.
  for (const Probe& p : probes_) {
    const Outcome a = recognize(p.features.get(), {original});
    const Outcome b = recognize(p.features.get(), {reloaded.get()});
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.update, b.update);
    EXPECT_EQ(a.patch, b.patch);
  }
}

// Running out of memory anywhere in a comparison fails the views concerned:
// the call still succeeds, keeps nothing and at most loses the match.
TEST_F(SyntheticFingers, RunningOutOfMemoryFailsViewsWithoutLeaking) {
  FeaturePtr probe(synthetic::viewFeatures(*dataset_, 4, 4));
  test_allocator::reset();
  const Outcome plain = recognize(probe.get(), {templates_[4].get()});
  // The allocation count of an undisturbed run sets the range of the loop, so that each allocation
  // of that run gets its turn to fail. The run must match, or losing the match would show nothing.
  const int64_t allocations = test_allocator::stats().allocations;
  ASSERT_EQ(plain.index, 0);
  for (int64_t k = 1; k <= allocations; ++k) {
    // Read afresh in each round, so a leak is pinned to the allocation k that caused it.
    const int64_t live = test_allocator::stats().liveBlocks;
    test_allocator::failAllocation(k);
    const Outcome o = recognize(probe.get(), {templates_[4].get()});
    EXPECT_EQ(o.status, ALG_OK) << k;
    // A failed view may cost the match or another view may still give it, so both results are
    // accepted, but a match must come with a real score.
    EXPECT_TRUE(o.index == -1 || (o.index == 0 && o.score > 0)) << k;
    EXPECT_EQ(test_allocator::stats().liveBlocks, live) << k;
  }
  test_allocator::failAllocation(1);
  EXPECT_EQ(recognize(probe.get(), {templates_[4].get()}).index, -1) << "no reverse table: every view fails";
  test_allocator::failAllocation(0);
}

}  // namespace
