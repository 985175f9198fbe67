// Acceptance ladder of template recognition in view index order.
//
// The recognition loop feeds every view that passed its check into a tally.
// A single view may accept the probe at once; otherwise, after the last
// view, the tally decides on the template as a whole, possibly after one
// more single-view similarity of the first passed view. Scores are in 1/256:
// a passed view scores (256 × inliers + 11) / 22, the template's raw score is
// the mean of its passed views' scores.
#ifndef FINGERPRINT_ALGO_MATCH_RECOGNITION_LADDER_H_
#define FINGERPRINT_ALGO_MATCH_RECOGNITION_LADDER_H_

#include <cstdint>

struct RecognitionTally {
  int32_t passed;
  int32_t scoreSum;
  int32_t inlierSum;
  int32_t maxInliers;
  int32_t maxSimilarity;
};

enum class TemplateVerdict : int32_t {
  kMatch,             // raw = mean score
  kNeedsSingleView,   // matches when the first passed view's single-view similarity exceeds 200
  kNoMatch,           // raw = 0
};

// Single-view similarity the lone passed view must exceed.
inline constexpr int32_t kSingleViewSimilarityFloor = 200;

// An empty tally.
RecognitionTally emptyTally();

// Counts one passed view into the sums and maxima.
void addPassedView(RecognitionTally* tally, int32_t inliers, int32_t similarity);

// Counts one passed view (addPassedView); returns true when that view accepts the probe on
// its own (8 or more inliers with similarity above 218, exactly 9 above 213,
// or 10 or more).
bool tallyPassedView(RecognitionTally* tally, int32_t inliers, int32_t similarity);

// Mean view score of the passed views; 0 when none passed.
int32_t tallyMeanScore(const RecognitionTally& tally);

// The decision on the whole template after its last view.
TemplateVerdict judgeTemplate(const RecognitionTally& tally);

#endif  // FINGERPRINT_ALGO_MATCH_RECOGNITION_LADDER_H_
