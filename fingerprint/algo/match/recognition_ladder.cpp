/*
 * Gathers the results of passed views into sums and maxima and turns them into accept, reject or
 * ask-for-more decisions. A tally starts empty, takes one addition per passed view, and is then
 * averaged for the score or judged as a whole. The functions keep no state outside the tally they
 * are given.
 */
#include "match/recognition_ladder.h"

namespace {

// Early acceptance by a single view.
constexpr int32_t kEarlyInliers = 8;
constexpr int32_t kEarlySimilarity = 218;
constexpr int32_t kEarlyExactInliers = 9;
constexpr int32_t kEarlyExactSimilarity = 213;
constexpr int32_t kEarlyUnconditionalInliers = 10;

// Whole-template acceptance.
constexpr int32_t kStrongInliers = 8;
constexpr int32_t kStrongSimilarity = 200;
constexpr int32_t kHighSimilarity = 210;
constexpr int32_t kHighSimilarityInliersPerView = 5;
constexpr int32_t kFairSimilarity = 205;
constexpr int32_t kFairSimilarityInliersPerView = 6;

// View score: the inlier share of a 22-pair list, rounded, in 1/256.
constexpr int32_t kScoredPairs = 22;

// Half the divisor is added to round to nearest: 9 inliers give (2304 + 11) / 22 = 105, where
// plain division would give 104.
int32_t viewScore(int32_t inliers) { return (256 * inliers + kScoredPairs / 2) / kScoredPairs; }

}  // namespace

RecognitionTally emptyTally() { return {0, 0, 0, 0, 0}; }

void addPassedView(RecognitionTally* tally, int32_t inliers, int32_t similarity) {
  ++tally->passed;
  tally->scoreSum += viewScore(inliers);
  tally->inlierSum += inliers;
  // The two maxima are kept apart, so they may come from different views.
  if (inliers > tally->maxInliers) tally->maxInliers = inliers;
  if (similarity > tally->maxSimilarity) tally->maxSimilarity = similarity;
}

bool tallyPassedView(RecognitionTally* tally, int32_t inliers, int32_t similarity) {
  addPassedView(tally, inliers, similarity);
  // The bar falls as inliers rise: similarity 215 accepts with 9 inliers but not with 8, and from
  // 10 on similarity no longer matters.
  return (inliers >= kEarlyInliers && similarity > kEarlySimilarity) ||
         (inliers == kEarlyExactInliers && similarity > kEarlyExactSimilarity) ||
         inliers >= kEarlyUnconditionalInliers;
}

int32_t tallyMeanScore(const RecognitionTally& tally) {
  return tally.passed == 0 ? 0 : tally.scoreSum / tally.passed;
}

TemplateVerdict judgeTemplate(const RecognitionTally& tally) {
  // Tested first, so a lone view this strong matches without the single-view check. An empty tally
  // fails every test and ends as kNoMatch.
  if (tally.maxInliers >= kStrongInliers && tally.maxSimilarity > kStrongSimilarity) {
    return TemplateVerdict::kMatch;
  }
  const bool high = tally.maxSimilarity > kHighSimilarity &&
                    tally.inlierSum >= kHighSimilarityInliersPerView * tally.passed;
  // The lower band asks for more inliers: two views with 11 in total fail at similarity 208 (12
  // needed) but match at 212 (10 needed).
  const bool fair = tally.maxSimilarity > kFairSimilarity && tally.maxSimilarity <= kHighSimilarity &&
                    tally.inlierSum >= kFairSimilarityInliersPerView * tally.passed;
  if (!high && !fair) return TemplateVerdict::kNoMatch;
  return tally.passed == 1 ? TemplateVerdict::kNeedsSingleView : TemplateVerdict::kMatch;
}
