// Template learning on synthetic fingers: a template stays valid and its
// learned links true to the ground truth over many accepted touches;
// accuracy on held-out touches before and after learning from a stream of
// genuine touches; and a stream of impostor touches learned whenever one is
// accepted by chance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "alg_api.h"
#include "alg_template_api.h"
#include "enrol/view_links.h"
#include "enrol/mosaic.h"
#include "features/ftr_record.h"
#include "match/policy_recognize.h"
#include "match/recognize.h"
#include "sim/finger/affine.h"
#include "template/template_record.h"
#include "testing/heap_checked_test.h"
#include "testing/synthetic_enrolment.h"

namespace {

using sim::finger::Impression;

constexpr int kFingers = 6;
constexpr int kStream = 40;            // genuine touches offered for learning per finger
constexpr int kHeldOut = 6;            // held-out touches per finger, never learned
constexpr int kInvariantProbes = 170;  // touches offered to the template of finger 0
constexpr int kInvariantRounds = 100;  // learned touches the invariant run needs
constexpr int kProbes = kStream + kHeldOut + kInvariantProbes;
// Errors of link transforms against the ground truth, pixels, each the mean
// over the skin both views share. The probe's transform from recognition
// already strays by a pixel or two under elastic distortion, and learned
// links compose it with enrolment links (whose links to the reference view
// stray by about 4 px): the median learned link must stay within the
// enrolment's own, and no learned link may stray like a composition in the
// wrong order or a transform of a view's previous content (tens of pixels).
constexpr double kReportedLinkError = 1.5;
constexpr double kMedianLinkError = 4.0;
constexpr double kWorstLinkError = 12.0;
// The finger whose template takes the long run (the one its held-out
// touches match best).
constexpr int kInvariantFinger = 5;
// FRR is read where the impostor accept rate is at most this.
constexpr double kFixedFar = 0.01;

constexpr int kFirstHeldOut = kStream;
constexpr int kFirstInvariantProbe = kStream + kHeldOut;

// A probe as the trusted application holds it: its capture and FtrHandle.
struct Probe {
  synthetic::Capture capture;
  FtrHandle* handle = nullptr;
  Probe(sim::finger::Dataset& dataset, int finger, int index)
      : capture(synthetic::renderCapture(dataset, finger, synthetic::probeTouch(dataset, finger, index))),
        handle(CreateFtr()) {
    FpImage image = capture.image();
    if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) throw std::runtime_error("probe features");
  }
  Probe(const Probe&) = delete;
  ~Probe() { DestroyFtr(&handle); }
};

struct HandleDeleter {
  void operator()(TemplateHandle* handle) const { DestroyTemplate(&handle); }
};
using HandlePtr = std::unique_ptr<TemplateHandle, HandleDeleter>;

std::vector<uint8_t> blobOf(TemplateHandle* handle) {
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
  EXPECT_EQ(SerializeTemplate(handle, blob.data()), ALG_OK);
  return blob;
}

HandlePtr fromBlob(const std::vector<uint8_t>& blob) {
  TemplateHandle* handle = nullptr;
  EXPECT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &handle), ALG_OK);
  return HandlePtr(handle);
}

double linkError(const Impression& a, const Impression& b, const AlgImage* t);

// A template with the impression behind each of its views.
struct Learner {
  HandlePtr handle;
  std::vector<Impression> views;
};

struct LearnOutcome {
  bool accepted = false;
  int32_t update = -1;  // after learning; -1 when nothing was learned
};

// Policy recognition of probe against templates, then learning on the
// template that accepted it when learning was proposed, as the trusted
// application runs them. Keeps the learners' view impressions in step.
// When transformErrors is given, it receives the error of each proposed
// probe → view transform against the ground truth.
LearnOutcome recogniseAndLearn(Probe& probe, std::vector<Learner*>& learners,
                               std::vector<double>* transformErrors = nullptr) {
  std::vector<TemplateHandle*> templates;
  for (Learner* l : learners) templates.push_back(l->handle.get());
  int32_t index = -1, patch = -1, score = 0, update = -1;
  EXPECT_EQ(recognizeByPolicy(probe.handle->ftr, probe.handle->matchInfo, templates.data(),
                              static_cast<int32_t>(templates.size()), &index, &patch, &score, &update),
            ALG_OK);
  LearnOutcome outcome;
  if (index < 0) return outcome;
  outcome.accepted = true;
  if (update != 0) return outcome;
  Learner* learner = learners[static_cast<size_t>(index)];
  if (transformErrors != nullptr) {
    transformErrors->push_back(linkError(probe.capture.impression, learner->views[static_cast<size_t>(patch)],
                                         (*probe.handle->matchInfo)->transform));
  }
  FpImage image = probe.capture.image();
  EXPECT_EQ(tessalLearn(&image, probe.handle->ftr, probe.handle->matchInfo, templates.data(), index, patch, &update),
            ALG_OK);
  outcome.update = update;
  const TemplateRecord* rec = learner->handle->record;
  if (update == 1) learner->views.push_back(probe.capture.impression);
  if (update == 2) learner->views[static_cast<size_t>(patch)] = probe.capture.impression;
  if (update == 3) {
    for (uint32_t v = 0; v < rec->nViews; ++v) {
      if (rec->views[v]->ageRank == static_cast<int32_t>(kMaxTemplateViews) - 1) learner->views[v] = probe.capture.impression;
    }
  }
  return outcome;
}

bool inContact(const Impression& impression, sim::finger::Point p) {
  const long x = std::lround(p.x), y = std::lround(p.y);
  if (x < 0 || y < 0 || x >= 80 || y >= 80) return false;
  return impression.contactMask[static_cast<size_t>(y * 80 + x)] != 0;
}

// Mean distance between a link's map of view a into view b and the ground
// truth, over the skin both share; -1 when they share none.
double linkError(const Impression& a, const Impression& b, const AlgImage* t) {
  const sim::finger::Affine truth = sim::finger::relativeTransform(a.sensorToMaster, b.sensorToMaster);
  const auto* v = static_cast<const int32_t*>(t->data);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < 80; y += 2) {
    for (int x = 0; x < 80; x += 2) {
      const sim::finger::Point p{static_cast<double>(x), static_cast<double>(y)};
      const sim::finger::Point q = truth.apply(p);
      if (!inContact(a, p) || !inContact(b, q)) continue;
      const double mx = (v[0] * p.x + v[1] * p.y + v[2]) / 256.0;
      const double my = (v[3] * p.x + v[4] * p.y + v[5]) / 256.0;
      sum += std::hypot(mx - q.x, my - q.y);
      ++count;
    }
  }
  return count == 0 ? -1 : sum / count;
}

// The template's invariants; appends to *errors the mean error of every link
// with a transform that joins a learned view.
void expectValid(const Learner& learner, std::vector<double>* errors = nullptr) {
  TemplateHandle* handle = learner.handle.get();
  const TemplateRecord* rec = handle->record;
  const std::vector<uint8_t> blob = blobOf(handle);
  HandlePtr copy = fromBlob(blob);
  EXPECT_EQ(blobOf(copy.get()), blob) << "stored form changes on a round trip";

  EXPECT_GE(rec->nViews, 1u);
  EXPECT_LE(rec->nViews, kMaxTemplateViews);
  EXPECT_LE(rec->nLinks, kMaxTemplateLinks);
  EXPECT_EQ(learner.views.size(), rec->nViews);
  std::vector<int> seen(rec->nViews, 0);
  for (uint32_t i = 0; i < rec->nViews; ++i) {
    const int32_t v = rec->info.viewOrder[i];
    EXPECT_TRUE(v >= 0 && v < static_cast<int32_t>(rec->nViews)) << "view order entry " << i;
    if (v >= 0 && v < static_cast<int32_t>(rec->nViews)) ++seen[static_cast<size_t>(v)];
  }
  for (uint32_t v = 0; v < rec->nViews; ++v) EXPECT_EQ(seen[v], 1) << "view " << v << " in the view order";
  for (uint32_t i = 1; i < rec->nViews; ++i) {
    EXPECT_GE(rec->views[rec->info.viewOrder[i - 1]]->matchCount, rec->views[rec->info.viewOrder[i]]->matchCount);
  }

  for (int32_t a = 0; a < static_cast<int32_t>(rec->nViews); ++a) {
    const FtrRecord* view = rec->views[a];
    EXPECT_GE(view->linkBase, 0);
    EXPECT_LE(view->linkBase + std::max(a, 1), static_cast<int32_t>(rec->nLinks)) << "links of view " << a;
    EXPECT_TRUE(view->learnState >= 0 && view->learnState <= 2);
    for (int32_t b = 0; b < a; ++b) {
      const ViewLink* link = viewLink(rec, a, b);
      EXPECT_NE(link, nullptr) << a << " → " << b;
      if (link == nullptr) continue;
      if (link->transform == nullptr) {
        EXPECT_EQ(link->tag, 0u);
        continue;
      }
      const auto* t = static_cast<const int32_t*>(link->transform->data);
      EXPECT_TRUE(link->transform->width == 3 && link->transform->height == 3 && t[6] == 0 && t[7] == 0 && t[8] == 1);
      if (view->learnState == 0 && rec->views[b]->learnState == 0) continue;
      const double error = linkError(learner.views[static_cast<size_t>(a)], learner.views[static_cast<size_t>(b)],
                                     link->transform);
      if (errors != nullptr && error >= 0) errors->push_back(error);
    }
  }
  EXPECT_NE(rec->mosaic, nullptr);
  if (rec->mosaic != nullptr) {
    EXPECT_LE(rec->mosaic->width * 8, kMosaicMaxWidth);
    EXPECT_LE(rec->mosaic->height, kMosaicMaxHeight);
  }
  EXPECT_GE(rec->refView, 0);
  EXPECT_LT(rec->refView, static_cast<int32_t>(rec->nViews));
}

// Raw policy score of probe against a copy of the template (recognition
// changes match counts and order; the measure must not).
int32_t rawScore(const std::vector<uint8_t>& blob, const FtrRecord* probe) {
  HandlePtr copy = fromBlob(blob);
  MatchInfo info{-1, nullptr};
  int32_t raw = 0, update = -1, patch = -1;
  matchTemplateByPolicy(probe, &info, copy->record, &raw, &update, &patch);
  releaseImageRef(&info.transform);
  return raw < 0 ? 0 : raw;
}

struct Accuracy {
  double genuineAccept, impostorAccept, frrAtFixedFar;
};

// Held-out touches of every finger against every template.
Accuracy measure(const std::vector<std::vector<uint8_t>>& blobs,
                 const std::vector<std::vector<std::unique_ptr<Probe>>>& heldOut) {
  std::vector<int32_t> genuine, impostor;
  for (size_t t = 0; t < blobs.size(); ++t) {
    for (size_t f = 0; f < heldOut.size(); ++f) {
      for (const auto& probe : heldOut[f]) {
        (f == t ? genuine : impostor).push_back(rawScore(blobs[t], *probe->handle->ftr));
      }
    }
  }
  auto share = [](const std::vector<int32_t>& scores, int32_t threshold) {
    return static_cast<double>(std::count_if(scores.begin(), scores.end(), [&](int32_t s) { return s > threshold; })) /
           static_cast<double>(scores.size());
  };
  int32_t threshold = 0;
  while (share(impostor, threshold) > kFixedFar) ++threshold;
  return {share(genuine, kMatchRawScoreFloor), share(impostor, kMatchRawScoreFloor), 1.0 - share(genuine, threshold)};
}

class LearnSimTest : public HeapCheckedTest {
 protected:
  static void SetUpTestSuite() {
    dataset_ = new sim::finger::Dataset(synthetic::datasetOptions(97, kFingers, kProbes));
    for (int f = 0; f < kFingers; ++f) {
      std::vector<Impression> views;
      HandlePtr handle(synthetic::enrolFinger(*dataset_, f, nullptr, &views));
      enrolled_.push_back(blobOf(handle.get()));
      enrolledViews_.push_back(views);
      heldOut_.emplace_back();
      for (int m = 0; m < kHeldOut; ++m) heldOut_.back().push_back(std::make_unique<Probe>(*dataset_, f, kFirstHeldOut + m));
    }
  }
  static void TearDownTestSuite() {
    heldOut_.clear();
    delete dataset_;
  }
  static Learner learner(int finger) {
    return {fromBlob(enrolled_[static_cast<size_t>(finger)]), enrolledViews_[static_cast<size_t>(finger)]};
  }
  static sim::finger::Dataset* dataset_;
  static std::vector<std::vector<uint8_t>> enrolled_;
  static std::vector<std::vector<Impression>> enrolledViews_;
  static std::vector<std::vector<std::unique_ptr<Probe>>> heldOut_;
};

sim::finger::Dataset* LearnSimTest::dataset_ = nullptr;
std::vector<std::vector<uint8_t>> LearnSimTest::enrolled_;
std::vector<std::vector<Impression>> LearnSimTest::enrolledViews_;
std::vector<std::vector<std::unique_ptr<Probe>>> LearnSimTest::heldOut_;

TEST_F(LearnSimTest, TemplateStaysValidOverManyLearnedTouches) {
  Learner finger = learner(kInvariantFinger);
  std::vector<Learner*> learners{&finger};
  expectValid(finger);
  int learned = 0, offered = 0;
  int byUpdate[4] = {};
  std::vector<double> errors, transformErrors;
  for (int m = 0; m < kInvariantProbes && learned < kInvariantRounds; ++m) {
    Probe probe(*dataset_, kInvariantFinger, kFirstInvariantProbe + m);
    ++offered;
    const LearnOutcome outcome = recogniseAndLearn(probe, learners, &transformErrors);
    if (outcome.update < 0) continue;
    ++learned;
    ++byUpdate[outcome.update];
    errors.clear();
    expectValid(finger, &errors);
    if (HasFailure()) break;
  }
  std::sort(errors.begin(), errors.end());
  ASSERT_FALSE(errors.empty());
  const double within = static_cast<double>(std::count_if(errors.begin(), errors.end(),
                                                          [](double e) { return e <= kReportedLinkError; })) /
                        static_cast<double>(errors.size());
  std::printf("invariants: %d touches learned of %d offered (counted %d, inserted %d, refreshed %d, recycled %d); "
              "%u views, learnCount %d; %zu learned links: median error %.2f px, p90 %.2f px, worst %.2f px, "
              "%.0f %% within %.1f px\n",
              learned, offered, byUpdate[0], byUpdate[1], byUpdate[2], byUpdate[3], finger.handle->record->nViews,
              finger.handle->record->info.learnCount, errors.size(), errors[errors.size() / 2],
              errors[errors.size() * 9 / 10], errors.back(), 100 * within, kReportedLinkError);
  std::sort(transformErrors.begin(), transformErrors.end());
  std::printf("invariants: proposed probe → view transforms: median error %.2f px, worst %.2f px\n",
              transformErrors[transformErrors.size() / 2], transformErrors.back());
  EXPECT_GE(learned, kInvariantRounds);
  EXPECT_EQ(finger.handle->record->info.learnCount, learned);
  EXPECT_LE(errors[errors.size() / 2], kMedianLinkError);
  EXPECT_LE(errors.back(), kWorstLinkError);
}

TEST_F(LearnSimTest, LearningGenuineTouchesDoesNotMakeAccuracyWorse) {
  std::vector<Learner> fingers;
  for (int f = 0; f < kFingers; ++f) fingers.push_back(learner(f));
  std::vector<Learner*> learners;
  for (Learner& l : fingers) learners.push_back(&l);
  const Accuracy before = measure(enrolled_, heldOut_);
  int learned = 0;
  for (int m = 0; m < kStream; ++m) {
    for (int f = 0; f < kFingers; ++f) {
      Probe probe(*dataset_, f, m);
      if (recogniseAndLearn(probe, learners).update >= 0) ++learned;
    }
  }
  std::vector<std::vector<uint8_t>> after;
  for (Learner& l : fingers) {
    expectValid(l);
    after.push_back(blobOf(l.handle.get()));
  }
  const Accuracy now = measure(after, heldOut_);
  std::printf("accuracy: %d of %d stream touches learned; genuine accept %.3f → %.3f, impostor accept %.3f → %.3f, "
              "FRR at FAR %.2f %.3f → %.3f\n",
              learned, kStream * kFingers, before.genuineAccept, now.genuineAccept, before.impostorAccept,
              now.impostorAccept, kFixedFar, before.frrAtFixedFar, now.frrAtFixedFar);
  EXPECT_GE(now.genuineAccept, before.genuineAccept);
  EXPECT_LE(now.frrAtFixedFar, before.frrAtFixedFar);
}

TEST_F(LearnSimTest, ImpostorTouchesLearnedByChance) {
  // Every other finger's stream touches, offered to the template of the
  // best-matching finger alone; each one accepted with a proposal is learned.
  Learner victim = learner(kInvariantFinger);
  std::vector<Learner*> learners{&victim};
  int offered = 0, accepted = 0, learned = 0;
  for (int f = 0; f < kFingers; ++f) {
    if (f == kInvariantFinger) continue;
    for (int m = 0; m < kStream; ++m) {
      Probe probe(*dataset_, f, m);
      ++offered;
      const LearnOutcome outcome = recogniseAndLearn(probe, learners);
      accepted += outcome.accepted ? 1 : 0;
      learned += outcome.update >= 0 ? 1 : 0;
    }
  }
  expectValid(victim);
  std::vector<std::vector<uint8_t>> after = enrolled_;
  after[kInvariantFinger] = blobOf(victim.handle.get());
  const Accuracy before = measure(enrolled_, heldOut_);
  const Accuracy now = measure(after, heldOut_);
  std::printf("poisoning: %d impostor touches offered to finger %d, %d accepted, %d learned; held-out genuine accept "
              "%.3f → %.3f, impostor accept %.3f → %.3f\n",
              offered, kInvariantFinger, accepted, learned, before.genuineAccept, now.genuineAccept,
              before.impostorAccept, now.impostorAccept);
  EXPECT_EQ(victim.handle->record->info.learnCount, learned);
}

}  // namespace
