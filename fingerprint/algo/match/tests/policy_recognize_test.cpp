// Policy recognition on hand-made templates. The view check is scripted per
// view (inliers, similarity, transform), so that each rung of the ladder can
// be made the deciding one; the rest (view order, proposal, match counts,
// the single-view similarity and the reverse-pair pass) runs for real.
#include "match/policy_recognize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alg_template_api.h"
#include "enrol/tests/template_builder.h"
#include "match/policy_ladder.h"
#include "match/tests/match_test_records.h"
#include "testing/heap_checked_test.h"
#include "testing/test_allocator.h"

namespace {

using enrol_test::blankTemplate;

struct ScriptedView {
  int32_t inliers;    // 0: the view fails its check
  int32_t similarity;
};

// The script of the current test, indexed by view, and the views checked.
std::vector<ScriptedView> gScript;
std::vector<int32_t> gVisited;
bool gTableClearOnEntry = true;

bool scriptedCheck(const FtrRecord*, const FtrRecord*, int32_t v, int32_t* reverseTable, int32_t floor,
                   ViewCheck* result) {
  gVisited.push_back(v);
  for (int32_t k = 0; k < kReverseTablePairs * 2; ++k) {
    if (reverseTable[v * kReverseTablePairs * 2 + k] != -1) gTableClearOnEntry = false;
  }
  // Leave something in the row, as the matcher would.
  reverseTable[v * kReverseTablePairs * 2] = 0;
  const ScriptedView& s = gScript[static_cast<size_t>(v)];
  result->inliers = s.inliers;
  result->similarity = s.similarity;
  const int32_t transform[9] = {256, 0, 256 * (v + 1), 0, 256, -256 * v, 0, 0, 1};
  std::memcpy(result->transform, transform, sizeof(transform));
  return s.inliers > kMaxFailingInliers && s.similarity > floor;
}

struct TemplateDeleter {
  void operator()(TemplateRecord* rec) const { freeTemplate(&rec); }
};
using TemplatePtr = std::unique_ptr<TemplateRecord, TemplateDeleter>;

// A probe with keypoints and a binary image of the given byte.
match_test::RecordPtr probeWithImage(uint8_t fill) {
  match_test::RecordPtr probe = match_test::randomRecord(30, 5);
  probe->image = createImage(10, 80, 1);
  std::memset(probe->image->data, fill, 800);
  return probe;
}

struct Result {
  int32_t raw = -7, update = -7, whichPatch = -7;
};

class PolicyRecognition : public HeapCheckedTest {
 protected:
  void SetUp() override {
    HeapCheckedTest::SetUp();
    gVisited.clear();
    gTableClearOnEntry = true;
  }
  void TearDown() override {
    releaseImageRef(&info_.transform);
    HeapCheckedTest::TearDown();
  }
  Result run(TemplateRecord* rec, const FtrRecord* probe) {
    Result r;
    matchTemplateByPolicyWith(scriptedCheck, probe, &info_, rec, &r.raw, &r.update, &r.whichPatch);
    return r;
  }
  MatchInfo info_{-1, nullptr};
};

enum class Decided { kEarly, kTemplate, kWeak, kNone };

struct SeamCase {
  const char* name;
  std::vector<ScriptedView> views;  // in view order 0, 1, ...
  Decided decided;
};

// Every rung just met and just missed. With blank identical binary images
// the single-view similarity is 256, so a lone weak view matches.
TEST_F(PolicyRecognition, LadderSeams) {
  const SeamCase cases[] = {
      {"8 inliers above 222", {{8, 223}}, Decided::kEarly},
      {"8 inliers at 222: the template row for 8 decides", {{8, 222}}, Decided::kTemplate},
      {"9 inliers above 218", {{9, 219}}, Decided::kEarly},
      {"9 inliers at 218", {{9, 218}}, Decided::kTemplate},
      {"10 inliers above 215", {{10, 216}}, Decided::kEarly},
      {"10 inliers at 215", {{10, 215}}, Decided::kTemplate},
      {"11 inliers above 213", {{11, 214}}, Decided::kEarly},
      {"11 inliers at 213", {{11, 213}}, Decided::kTemplate},
      {"12 inliers above 205", {{12, 206}}, Decided::kEarly},
      {"12 inliers at 205: no row, no weak band", {{12, 205}}, Decided::kNone},
      {"13 inliers above 200", {{13, 201}}, Decided::kEarly},
      {"13 inliers at 200", {{13, 200}}, Decided::kNone},
      {"14 inliers at the view floor", {{14, 135}}, Decided::kEarly},
      {"13 inliers at the view floor", {{13, 135}}, Decided::kNone},
      {"a view at the floor 134 does not pass", {{14, 134}}, Decided::kNone},
      {"largest 7 above 230", {{7, 231}}, Decided::kTemplate},
      {"largest 7 at 230", {{7, 230}}, Decided::kNone},
      {"largest 8 above 218", {{8, 219}}, Decided::kTemplate},
      {"largest 8 at 218", {{8, 218}}, Decided::kNone},
      {"largest 9 above 215", {{9, 216}}, Decided::kTemplate},
      {"largest 9 at 215", {{9, 215}}, Decided::kNone},
      {"largest 10 above 212", {{10, 213}}, Decided::kTemplate},
      {"largest 10 at 212", {{10, 212}}, Decided::kNone},
      {"largest 11 above 209", {{11, 210}}, Decided::kTemplate},
      {"largest 11 at 209", {{11, 209}}, Decided::kNone},
      {"largest inliers and similarity from different views", {{11, 150}, {6, 210}}, Decided::kTemplate},
      {"two strong views above 214", {{8, 214}, {8, 215}}, Decided::kTemplate},
      {"two strong views at 214", {{8, 214}, {8, 214}}, Decided::kNone},
      {"one strong view above 214", {{8, 150}, {7, 215}}, Decided::kNone},
      {"weak: above 240 with 5 inliers per view", {{5, 241}}, Decided::kWeak},
      {"weak: 240 with 5 inliers per view", {{5, 240}}, Decided::kNone},
      {"weak: above 235 with 6 inliers per view", {{6, 236}}, Decided::kWeak},
      {"weak: above 235 with fewer than 6 per view", {{6, 236}, {5, 150}}, Decided::kNone},
      {"weak: 235 with 6 inliers per view", {{6, 235}}, Decided::kNone},
      {"nothing passes", {{0, 0}, {4, 250}}, Decided::kNone},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    gScript = c.views;
    const auto n = static_cast<int32_t>(c.views.size());
    TemplatePtr rec(blankTemplate(n));
    match_test::RecordPtr probe = probeWithImage(0);
    releaseImageRef(&info_.transform);
    info_.hint = -1;
    const Result r = run(rec.get(), probe.get());

    int32_t expectedRaw = 0;
    int32_t passed = 0;
    for (const ScriptedView& v : c.views) {
      if (v.inliers <= kMaxFailingInliers || v.similarity <= kPolicyViewSimilarityFloor) continue;
      ++passed;
      expectedRaw += (256 * v.inliers + 11) / 22;
    }
    if (passed > 0) expectedRaw /= passed;
    EXPECT_EQ(r.raw, c.decided == Decided::kNone ? 0 : expectedRaw);
    EXPECT_EQ(r.update, c.decided == Decided::kEarly ? 0 : -1);
    if (c.decided == Decided::kEarly) {
      EXPECT_EQ(r.whichPatch, n - 1);
      EXPECT_EQ(info_.hint, c.views.back().inliers);
      ASSERT_NE(info_.transform, nullptr);
      EXPECT_EQ(static_cast<int32_t*>(info_.transform->data)[2], 256 * n);
    } else {
      EXPECT_EQ(r.whichPatch, -7);
      EXPECT_EQ(info_.hint, -1);
      EXPECT_EQ(info_.transform, nullptr);
    }
    for (int32_t v = 0; v < n; ++v) {
      const bool credited = c.decided == Decided::kWeak && c.views[static_cast<size_t>(v)].inliers > 4;
      EXPECT_EQ(rec->views[v]->matchCount, credited ? 1 : 0) << v;
    }
    EXPECT_TRUE(gTableClearOnEntry);
  }
}

TEST_F(PolicyRecognition, ViewsAreVisitedInTheStoredOrder) {
  gScript.assign(9, {0, 0});
  gScript[7] = {12, 230};
  gScript[2] = {6, 150};
  TemplatePtr rec(blankTemplate(9));
  const int32_t order[9] = {7, 3, 2, 0, 1, 4, 5, 6, 8};
  std::memcpy(rec->info.viewOrder, order, sizeof(order));
  match_test::RecordPtr probe = probeWithImage(0);
  Result r = run(rec.get(), probe.get());
  EXPECT_EQ(gVisited, std::vector<int32_t>({7}));
  EXPECT_EQ(r.update, 0);
  EXPECT_EQ(r.whichPatch, 7);
  EXPECT_EQ(info_.hint, 12);

  // Entries that name no view are skipped; the others are still visited.
  gVisited.clear();
  gScript[7] = {0, 0};
  const int32_t damaged[9] = {7, -1, 2, 42, 1, 9, 5, 6, 8};
  std::memcpy(rec->info.viewOrder, damaged, sizeof(damaged));
  run(rec.get(), probe.get());
  EXPECT_EQ(gVisited, std::vector<int32_t>({7, 2, 1, 5, 6, 8}));
}

TEST_F(PolicyRecognition, WeakMatchCreditsPassedViewsAndResortsTheOrder) {
  gScript = {{0, 0}, {0, 0}, {5, 241}, {0, 0}, {5, 200}};
  TemplatePtr rec(blankTemplate(5));
  rec->views[0]->matchCount = 3;
  rec->views[1]->matchCount = 1;
  rec->views[3]->matchCount = 1;
  match_test::RecordPtr probe = probeWithImage(0);
  const Result r = run(rec.get(), probe.get());
  EXPECT_EQ(r.raw, 58);
  EXPECT_EQ(r.update, -1);
  // Counts now 3, 1, 1, 1, 1: view 0 first, the ties in their previous order.
  EXPECT_EQ(std::vector<int32_t>(rec->info.viewOrder, rec->info.viewOrder + 5),
            std::vector<int32_t>({0, 1, 2, 3, 4}));
  run(rec.get(), probe.get());
  // Counts 3, 1, 2, 1, 2: the views that passed again move up.
  EXPECT_EQ(std::vector<int32_t>(rec->info.viewOrder, rec->info.viewOrder + 5),
            std::vector<int32_t>({0, 2, 4, 1, 3}));
}

TEST_F(PolicyRecognition, LoneWeakViewWithPoorSingleSimilarityGoesToTheReversePass) {
  // A probe image of ones shares no 0-pixel with the blank view: single-view
  // similarity 0, so the reverse pairs decide; the scripted check left no
  // usable pairs, so there is no match and nothing is credited.
  gScript = {{5, 241}};
  TemplatePtr rec(blankTemplate(1));
  match_test::RecordPtr probe = probeWithImage(0xFF);
  const Result r = run(rec.get(), probe.get());
  EXPECT_EQ(r.raw, 0);
  EXPECT_EQ(rec->views[0]->matchCount, 0);
}

TEST_F(PolicyRecognition, ProposalReplacesTheHeldTransformAndSurvivesNoMemory) {
  gScript = {{14, 200}};
  TemplatePtr rec(blankTemplate(1));
  match_test::RecordPtr probe = probeWithImage(0);
  info_.transform = createImage(3, 3, 4);
  Result r = run(rec.get(), probe.get());
  EXPECT_EQ(r.update, 0);
  EXPECT_EQ(static_cast<int32_t*>(info_.transform->data)[2], 256);

  // The copy of the transform is the second allocation (after the reverse
  // table): without it the match stands but nothing is proposed.
  test_allocator::failAllocation(2);
  r = run(rec.get(), probe.get());
  EXPECT_EQ(r.raw, (256 * 14 + 11) / 22);
  EXPECT_EQ(r.update, -1);
  EXPECT_EQ(r.whichPatch, -7);
  EXPECT_EQ(info_.hint, -1);
  EXPECT_EQ(info_.transform, nullptr);

  // Without the reverse table no view is checked.
  test_allocator::failAllocation(1);
  r = run(rec.get(), probe.get());
  EXPECT_EQ(r.raw, 0);
}

TEST_F(PolicyRecognition, ProbeWithoutKeypointsWritesNothing) {
  gScript = {{14, 250}};
  TemplatePtr rec(blankTemplate(1));
  match_test::RecordPtr probe = match_test::emptyRecord();
  const Result r = run(rec.get(), probe.get());
  EXPECT_EQ(r.raw, -7);
  EXPECT_EQ(r.update, -7);
  EXPECT_TRUE(gVisited.empty());
}

// A record matched with itself through hand-made reverse pairs (k, k): the
// identity with every pair an inlier, overlap similarity 230 and single-view
// similarity 256.
class ReversePass : public HeapCheckedTest {};

TEST_F(ReversePass, ScoresRowsWithMoreThanFourUsablePairs) {
  match_test::RecordPtr probe = match_test::randomRecord(30, 9);
  probe->image = createImage(10, 80, 1);
  // A quarter of the pixels set: similarity 192 + 38 with itself.
  std::memset(probe->image->data, 0x03, 800);
  TemplatePtr rec(blankTemplate(2));
  FtrRecord* view = rec->views[1];
  view->nKeypoints = probe->nKeypoints;
  std::memcpy(view->points, probe->points, sizeof(view->points));
  std::memcpy(view->image->data, probe->image->data, 800);

  struct Case {
    const char* name;
    int32_t goodPairs;
    int32_t badPairs;  // out-of-range indices, skipped
    int32_t raw;
  } cases[] = {
      {"ten pairs", 10, 0, 256},
      {"six pairs among bad entries", 6, 6, 256},
      {"five pairs: the view passes, 5 inliers are too few for a match", 5, 0, 0},
      {"four pairs: the view is skipped", 4, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static int32_t table[kReverseTableRows][kReverseTablePairs][2];
    for (auto& row : table) {
      for (auto& pair : row) pair[0] = pair[1] = -1;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < c.badPairs; ++i, ++k) {
      table[1][k][0] = i % 2 == 0 ? 999 : 3;
      table[1][k][1] = i % 2 == 0 ? 3 : 999;
    }
    for (int32_t i = 0; i < c.goodPairs; ++i, ++k) table[1][k][0] = table[1][k][1] = (7 * i) % 30;
    // Row 0 belongs to a view without keypoints: never read.
    table[0][0][0] = table[0][0][1] = 0;
    EXPECT_EQ(recheckAllViews(probe.get(), table, rec.get()), c.raw);
  }
  match_test::RecordPtr empty = match_test::emptyRecord();
  static int32_t unused[kReverseTableRows][kReverseTablePairs][2];
  EXPECT_EQ(recheckAllViews(empty.get(), unused, rec.get()), 0);
}

// The library entry over an array of templates.
TEST_F(PolicyRecognition, RecognizeByPolicyReportsTheFirstMatchingTemplate) {
  match_test::RecordPtr probe = probeWithImage(0);
  FtrRecord* probeCell = probe.get();
  MatchInfo* infoCell = &info_;
  int32_t index = 99, patch = 98, score = 97, update = 96;
  struct BadCall {
    const char* name;
    FtrRecord** probe;
    MatchInfo** info;
    bool templates;
    int32_t *index, *patch, *score, *update;
  };
  FtrRecord* nullProbe = nullptr;
  MatchInfo* nullInfo = nullptr;
  TemplateHandle* none[1] = {nullptr};
  const BadCall bad[] = {
      {"probe", nullptr, &infoCell, true, &index, &patch, &score, &update},
      {"*probe", &nullProbe, &infoCell, true, &index, &patch, &score, &update},
      {"matchInfo", &probeCell, nullptr, true, &index, &patch, &score, &update},
      {"*matchInfo", &probeCell, &nullInfo, true, &index, &patch, &score, &update},
      {"templates", &probeCell, &infoCell, false, &index, &patch, &score, &update},
      {"TemplateIdx", &probeCell, &infoCell, true, nullptr, &patch, &score, &update},
      {"whichPatch", &probeCell, &infoCell, true, &index, nullptr, &score, &update},
      {"score", &probeCell, &infoCell, true, &index, &patch, nullptr, &update},
      {"update", &probeCell, &infoCell, true, &index, &patch, &score, nullptr},
  };
  for (const BadCall& b : bad) {
    EXPECT_EQ(recognizeByPolicy(b.probe, b.info, b.templates ? none : nullptr, 1, b.index, b.patch, b.score,
                                b.update),
              ALG_BAD_PARAM)
        << b.name;
  }
  EXPECT_EQ(index, 99);
  EXPECT_EQ(score, 97);

  // Blank views have no keypoints: the real view check fails them all.
  TemplatePtr blank(blankTemplate(3));
  TemplateHandle handle{blank.get()};
  TemplateHandle empty{nullptr};
  TemplateHandle* templates[] = {nullptr, &empty, &handle};
  EXPECT_EQ(recognizeByPolicy(&probeCell, &infoCell, templates, 3, &index, &patch, &score, &update), ALG_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(update, 96);
  EXPECT_EQ(patch, 98);
  EXPECT_EQ(recognizeByPolicy(&probeCell, &infoCell, templates, 0, &index, &patch, &score, &update), ALG_OK);
  EXPECT_EQ(index, -1);
}

}  // namespace
