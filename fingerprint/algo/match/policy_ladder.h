// Acceptance ladder of policy recognition (views in the template's view
// order). Finer than the index-order ladder: a single view accepts through a
// row per inlier count, the whole template through rows on its largest
// inlier count and similarity or on two strong views, and what is left may
// still match through the weak-match path. Scores in 1/256 as in
// recognition_ladder.h; similarities are overlapSimilarity values.
#ifndef FINGERPRINT_ALGO_MATCH_POLICY_LADDER_H_
#define FINGERPRINT_ALGO_MATCH_POLICY_LADDER_H_

#include <cstdint>

#include "match/recognition_ladder.h"

// A view passes the policy view check with a similarity above this.
inline constexpr int32_t kPolicyViewSimilarityFloor = 134;
// A passed view with this many inliers or more counts as strong.
inline constexpr int32_t kPolicyStrongInliers = 8;
// The lone passed view of a weak match must exceed this single-view
// similarity, else the reverse pairs of all views decide.
inline constexpr int32_t kPolicySingleViewFloor = 200;

struct PolicyTally {
  RecognitionTally sums;
  int32_t strongViews;  // passed views with kPolicyStrongInliers or more
};

PolicyTally emptyPolicyTally();

// Counts one passed view into the sums, maxima and strong count.
void tallyPolicyView(PolicyTally* tally, int32_t inliers, int32_t similarity);

// True when a passed view accepts the probe on its own: 8 or more inliers
// with similarity above 222, exactly 9 above 218, 10 above 215, 11 above
// 213, 12 above 205, 13 above 200, or 14 inliers or more.
bool policyAcceptsView(int32_t inliers, int32_t similarity);

// True when the template matches as a whole: largest inliers 7+ with largest
// similarity above 230, 8+ above 218, 9+ above 215, 10+ above 212, 11+ above
// 209, or two strong views with largest similarity above 214.
bool policyMatchesTemplate(const PolicyTally& tally);

// True when the weak-match path may match: largest similarity above 240 with
// at least 5 inliers per passed view, or 236 .. 240 with at least 6.
bool policyWeakMatchHolds(const PolicyTally& tally);

#endif  // FINGERPRINT_ALGO_MATCH_POLICY_LADDER_H_
