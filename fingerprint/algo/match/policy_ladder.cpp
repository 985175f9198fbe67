#include "match/policy_ladder.h"

namespace {

struct Rung {
  int32_t inliers;     // inlier count the rung applies to (or the least)
  int32_t similarity;  // similarity the view must exceed
};

// Early acceptance: 8 or more inliers is the open first rung; the rungs for
// exactly 9 .. 13 inliers follow; 14 or more accept unconditionally.
constexpr Rung kOpenEarlyRung = {8, 222};
constexpr Rung kExactEarlyRungs[] = {{9, 218}, {10, 215}, {11, 213}, {12, 205}, {13, 200}};
constexpr int32_t kUnconditionalInliers = 14;

// Whole template: largest inliers at least `inliers`, largest similarity
// above `similarity`.
constexpr Rung kTemplateRungs[] = {{7, 230}, {8, 218}, {9, 215}, {10, 212}, {11, 209}};
constexpr int32_t kStrongViewsNeeded = 2;
constexpr int32_t kStrongViewsSimilarity = 214;

// Weak path: similarity band and inliers per passed view.
constexpr int32_t kWeakHighSimilarity = 240;
constexpr int32_t kWeakHighInliersPerView = 5;
constexpr int32_t kWeakLowSimilarity = 235;
constexpr int32_t kWeakLowInliersPerView = 6;

}  // namespace

PolicyTally emptyPolicyTally() { return {emptyTally(), 0}; }

void tallyPolicyView(PolicyTally* tally, int32_t inliers, int32_t similarity) {
  addPassedView(&tally->sums, inliers, similarity);
  if (inliers >= kPolicyStrongInliers) ++tally->strongViews;
}

bool policyAcceptsView(int32_t inliers, int32_t similarity) {
  if (inliers >= kUnconditionalInliers) return true;
  if (inliers >= kOpenEarlyRung.inliers && similarity > kOpenEarlyRung.similarity) return true;
  for (const Rung& rung : kExactEarlyRungs) {
    if (inliers == rung.inliers && similarity > rung.similarity) return true;
  }
  return false;
}

bool policyMatchesTemplate(const PolicyTally& tally) {
  for (const Rung& rung : kTemplateRungs) {
    if (tally.sums.maxInliers >= rung.inliers && tally.sums.maxSimilarity > rung.similarity) return true;
  }
  return tally.strongViews >= kStrongViewsNeeded && tally.sums.maxSimilarity > kStrongViewsSimilarity;
}

bool policyWeakMatchHolds(const PolicyTally& tally) {
  const RecognitionTally& s = tally.sums;
  if (s.maxSimilarity > kWeakHighSimilarity) return s.inlierSum >= kWeakHighInliersPerView * s.passed;
  if (s.maxSimilarity > kWeakLowSimilarity) return s.inlierSum >= kWeakLowInliersPerView * s.passed;
  return false;
}
