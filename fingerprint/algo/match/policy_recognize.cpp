/*
 * Matches a probe against templates, walking each template's views in its stored order and
 * tallying those that pass. The walk ends early when one view is convincing; otherwise the tally
 * as a whole decides, and a lone doubtful view may lead to a second pass over the keypoint pairs
 * collected on the way. Those pairs sit in one table that the view checks fill and the second pass
 * reads, so it must be prepared before the walk and freed after the last decision. The array entry
 * point stops at the first template that matches.
 */
#include "match/policy_recognize.h"

#include "alg_template_api.h"
#include "core/alg_memory.h"
#include "match/overlap_similarity.h"
#include "match/policy_ladder.h"
#include "match/recognize.h"
#include "match/view_order.h"

namespace {

// recheckAllViews: a view passes with an overlap similarity above this.
constexpr int32_t kRecheckViewSimilarity = 200;
// recheckAllViews: whole-template rows.
constexpr int32_t kRecheckHighSimilarity = 208;
constexpr int32_t kRecheckHighInliersPerView = 6;
constexpr int32_t kRecheckHighInlierSum = 9;
constexpr int32_t kRecheckFairSimilarity = 205;
constexpr int32_t kRecheckFairInliersPerView = 6;
// recheckAllViews: the lone passed view's single-view similarity floor.
constexpr int32_t kRecheckSingleViewFloor = 197;

// Guards every use of a view order entry as an index: out-of-range numbers and empty view slots
// are both refused.
bool namesView(const TemplateRecord* rec, int32_t v, int32_t nViews) {
  return v >= 0 && v < nViews && rec->views[v] != nullptr;
}

// The cap keeps view indices inside arrays sized by kMaxTemplateViews, such as the passed flags.
int32_t viewCount(const TemplateRecord* rec) {
  return static_cast<int32_t>(rec->nViews < kMaxTemplateViews ? rec->nViews : kMaxTemplateViews);
}

// Hands view v with its check to learning through matchInfo and *update.
void proposeLearning(MatchInfo* matchInfo, int32_t v, ViewCheck* check, int32_t* update, int32_t* whichPatch) {
  // The old proposal is dropped before the allocation, so a failure leaves no transform from an
  // earlier view behind, and *update keeps the -1 set by the caller.
  releaseImageRef(&matchInfo->transform);
  matchInfo->hint = -1;
  AlgImage* copy = createImage(3, 3, 4);
  if (copy == nullptr) return;
  AlgImage source = viewTransformImage(check);
  // The values are copied because matchInfo outlives the check, which is a local of the view loop.
  alg_memcpy(copy->data, source.data, static_cast<size_t>(copy->size));
  matchInfo->transform = copy;
  matchInfo->hint = check->inliers;
  *update = 0;
  *whichPatch = v;
}

}  // namespace

void matchTemplateByPolicy(const FtrRecord* probe, MatchInfo* matchInfo, TemplateRecord* rec, int32_t* raw,
                           int32_t* update, int32_t* whichPatch) {
  matchTemplateByPolicyWith(checkView, probe, matchInfo, rec, raw, update, whichPatch);
}

void matchTemplateByPolicyWith(PolicyViewCheck check, const FtrRecord* probe, MatchInfo* matchInfo,
                               TemplateRecord* rec, int32_t* raw, int32_t* update, int32_t* whichPatch) {
  // Leaves *raw untouched too, so recognizeByPolicy still sees its own starting value of -1 and
  // goes on to the next template.
  if (probe->nKeypoints == 0) return;
  *update = -1;
  const int32_t nViews = viewCount(rec);
  // Indexed by view number, not by place in the view order.
  bool passed[kMaxTemplateViews] = {};

  auto* table = static_cast<int32_t*>(alg_malloc(sizeof(int32_t) * kReverseTableWords));
  if (table != nullptr) {
    // Rows of views that are skipped stay at -1, which recheckAllViews drops as empty entries.
    for (int32_t k = 0; k < kReverseTableWords; ++k) table[k] = -1;
  }
  PolicyTally tally = emptyPolicyTally();
  int32_t firstPassed = -1;
  ViewCheck firstCheck;
  // Without a table no view is checked; the tally stays empty, fails both ladder tests below and
  // gives a raw score of 0.
  for (int32_t i = 0; table != nullptr && i < nViews; ++i) {
    const int32_t v = rec->info.viewOrder[i];
    if (!namesView(rec, v, nViews)) continue;
    ViewCheck result;
    if (!check(probe, rec->views[v], v, table, kPolicyViewSimilarityFloor, &result)) continue;
    passed[v] = true;
    tallyPolicyView(&tally, result.inliers, result.similarity);
    // First in view order, which need not be the lowest index. It is used below only when a single
    // view passed, so it is then that view.
    if (firstPassed < 0) {
      firstPassed = v;
      firstCheck = result;
    }
    // The score is the mean over all views passed so far, not that of the accepting view alone: 5
    // inliers (58) followed by 14 (163) give 221 / 2 = 110.
    if (policyAcceptsView(result.inliers, result.similarity)) {
      proposeLearning(matchInfo, v, &result, update, whichPatch);
      *raw = tallyMeanScore(tally.sums);
      alg_free(table);
      return;
    }
  }

  if (policyMatchesTemplate(tally)) {
    *raw = tallyMeanScore(tally.sums);
  } else if (!policyWeakMatchHolds(tally)) {
    *raw = 0;
  } else {
    // An empty tally cannot reach this branch, so at least one view passed and the table exists
    // for the recheck.
    bool weakMatch = true;
    if (tally.sums.passed == 1) {
      AlgImage transform = viewTransformImage(&firstCheck);
      const int32_t single = overlapSimilaritySingle(probe->image, rec->views[firstPassed]->image, &transform);
      weakMatch = single > kPolicySingleViewFloor;
    }
    if (weakMatch) {
      for (int32_t v = 0; v < nViews; ++v) {
        // A flag per view means one added count per match, even if the order named the view twice.
        if (passed[v]) rec->views[v]->matchCount += 1;
      }
      updateViewOrder(rec);
      *raw = tallyMeanScore(tally.sums);
    } else {
      *raw = recheckAllViews(probe, reinterpret_cast<const int32_t(*)[kReverseTablePairs][2]>(table), rec);
    }
  }
  alg_free(table);
}

// Rebuilds each view's pair list from the table, verifies it anew and applies a stricter
// similarity floor than the first pass (200 against 134). The rows must come from a pass with the
// same probe and template, since they hold keypoint indices of both.
int32_t recheckAllViews(const FtrRecord* probe, const ReverseTable reverseTable, const TemplateRecord* rec) {
  const int32_t nViews = viewCount(rec);
  if (probe->nKeypoints == 0 || nViews == 0) return 0;
  int32_t passedViews = 0;
  int32_t scoreSum = 0;
  int32_t inlierSum = 0;
  int32_t maxSimilarity = 0;
  int32_t firstPassed = -1;
  ViewCheck firstCheck;
  for (int32_t v = 0; v < nViews; ++v) {
    const FtrRecord* view = rec->views[v];
    if (view == nullptr || view->nKeypoints == 0) continue;
    int32_t pairs[kReverseTablePairs][2];
    int32_t n = 0;
    for (int32_t k = 0; k < kReverseTablePairs; ++k) {
      const int32_t viewKey = reverseTable[v][k][0];
      const int32_t probeKey = reverseTable[v][k][1];
      // Both keys index keypoints later, so each is checked against its own record; the kept pairs
      // are packed to the front in table order.
      if (viewKey < 0 || viewKey >= view->nKeypoints || probeKey < 0 || probeKey >= probe->nKeypoints) continue;
      pairs[n][0] = viewKey;
      pairs[n][1] = probeKey;
      ++n;
    }
    // The inlier count must exceed this limit below, so a list no longer than the limit is dropped
    // before the costlier verification.
    if (n <= kMaxFailingInliers) continue;
    ViewCheck result;
    const int32_t inliers = verifyPairs(probe, view, pairs, n, &result);
    if (inliers <= kMaxFailingInliers) continue;
    AlgImage transform = viewTransformImage(&result);
    const int32_t similarity = overlapSimilarity(probe->image, view->image, &transform);
    if (similarity <= kRecheckViewSimilarity) continue;
    ++passedViews;
    // The share is taken of this view's own n pairs, not of a fixed 22: 8 inliers of 20 score (10
    // + 2048) / 20 = 102.
    scoreSum += (n / 2 + 256 * inliers) / n;
    inlierSum += inliers;
    if (similarity > maxSimilarity) maxSimilarity = similarity;
    if (firstPassed < 0) {
      firstPassed = v;
      firstCheck = result;
    }
  }
  // Either inlier rule is enough. Two views with 5 inliers each miss 6 per view (10 < 12) but pass
  // with a sum above 9.
  const bool high = maxSimilarity > kRecheckHighSimilarity &&
                    (inlierSum >= kRecheckHighInliersPerView * passedViews || inlierSum > kRecheckHighInlierSum);
  // Similarities 206 to 208 need strictly more than 6 inliers per view: a lone view with 6 fails,
  // one with 7 goes on.
  const bool fair = maxSimilarity > kRecheckFairSimilarity && maxSimilarity <= kRecheckHighSimilarity &&
                    inlierSum > kRecheckFairInliersPerView * passedViews;
  // Also catches the case of no passed view, where maxSimilarity is 0, and so protects the
  // division at the end.
  if (!high && !fair) return 0;
  if (passedViews == 1) {
    AlgImage transform = viewTransformImage(&firstCheck);
    const int32_t single = overlapSimilaritySingle(probe->image, rec->views[firstPassed]->image, &transform);
    if (single <= kRecheckSingleViewFloor) return 0;
  }
  return scoreSum / passedViews;
}

int32_t recognizeByPolicy(FtrRecord** probe, MatchInfo** matchInfo, TemplateHandle* templates[], int32_t n,
                          int32_t* TemplateIdx, int32_t* whichPatch, int32_t* score, int32_t* update) {
  // Checked before any output is written, so a bad call leaves all outputs as they were.
  if (probe == nullptr || *probe == nullptr || matchInfo == nullptr || *matchInfo == nullptr ||
      templates == nullptr || TemplateIdx == nullptr || whichPatch == nullptr || score == nullptr ||
      update == nullptr) {
    return ALG_BAD_PARAM;
  }
  // The first match in array order wins, even if a later template would score higher.
  for (int32_t i = 0; i < n; ++i) {
    TemplateRecord* rec = templates[i] == nullptr ? nullptr : templates[i]->record;
    if (rec == nullptr) continue;
    int32_t raw = -1;
    int32_t value = -1;
    matchTemplateByPolicy(*probe, *matchInfo, rec, &raw, &value, whichPatch);
    if (raw > kMatchRawScoreFloor) {
      *score = reportedScore(raw);
      *TemplateIdx = i;
      *update = value;
      return ALG_OK;
    }
  }
  *score = 0;
  *TemplateIdx = -1;
  // No match is not an error; the caller tells it by the index -1.
  return ALG_OK;
}
