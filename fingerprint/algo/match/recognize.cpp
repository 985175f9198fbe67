/*
 * Matches a probe against templates in view index order, checking at most a given number of views
 * per template. Each passed view goes into a tally that can accept at once; if none does, the
 * tally's verdict sets the raw score, with one more similarity for a lone passed view. Templates
 * are only read, and the first one whose raw score clears the floor ends the search.
 */
#include "match/recognize.h"

#include "core/alg_memory.h"
#include "match/overlap_similarity.h"
#include "match/recognition_ladder.h"
#include "match/view_check.h"

namespace {

// A view passes when its overlap similarity exceeds this.
constexpr int32_t kViewSimilarityFloor = 135;

const TemplateRecord* recordOf(const TemplateHandle* handle) {
  return handle == nullptr ? nullptr : handle->record;
}

}  // namespace

// *update becomes 0 and *whichPatch is set only when a single view accepts; a match on the whole
// template leaves *update at -1.
void matchTemplate(const FtrRecord* probe, const TemplateRecord* rec, int32_t* raw, int32_t* update,
                   int32_t* whichPatch, int32_t viewLimit) {
  if (probe->nKeypoints == 0) return;
  *update = -1;
  if (viewLimit <= 0) {
    *raw = 0;
    return;
  }
  const int32_t nViews = static_cast<int32_t>(rec->nViews);
  const int32_t limit = viewLimit < nViews ? viewLimit : nViews;
  // Working space for checkView. Nothing here reads it back, so it is not filled beforehand.
  auto* reverseTable = static_cast<int32_t*>(alg_malloc(sizeof(int32_t) * kReverseTableWords));
  RecognitionTally tally = emptyTally();
  int32_t firstPassed = -1;
  ViewCheck firstCheck;
  // If the table could not be allocated the loop is skipped, and the empty tally is judged
  // kNoMatch with a raw score of 0.
  for (int32_t v = 0; reverseTable != nullptr && v < limit; ++v) {
    ViewCheck check;
    if (!checkView(probe, rec->views[v], v, reverseTable, kViewSimilarityFloor, &check)) continue;
    // Kept because check is lost at the end of each round, while the single-view test after the
    // loop needs its transform.
    if (firstPassed < 0) {
      firstPassed = v;
      firstCheck = check;
    }
    if (tallyPassedView(&tally, check.inliers, check.similarity)) {
      *update = 0;
      *whichPatch = v;
      *raw = tallyMeanScore(tally);
      alg_free(reverseTable);
      return;
    }
  }
  alg_free(reverseTable);

  switch (judgeTemplate(tally)) {
    case TemplateVerdict::kMatch:
      *raw = tallyMeanScore(tally);
      return;
    // This verdict is given only when exactly one view passed, so firstPassed is valid and names
    // that view.
    case TemplateVerdict::kNeedsSingleView: {
      AlgImage transform = viewTransformImage(&firstCheck);
      const int32_t single =
          overlapSimilaritySingle(probe->image, rec->views[firstPassed]->image, &transform);
      *raw = single > kSingleViewSimilarityFloor ? tallyMeanScore(tally) : 0;
      return;
    }
    case TemplateVerdict::kNoMatch:
      *raw = 0;
      return;
  }
}

int32_t recognizeLimited(FtrRecord** probe, TemplateHandle* templates[], int32_t n,
                         int32_t* TemplateIdx, int32_t* whichPatch, int32_t* score, int32_t* update,
                         int32_t viewLimit) {
  if (probe == nullptr || *probe == nullptr || templates == nullptr || TemplateIdx == nullptr ||
      whichPatch == nullptr || score == nullptr || update == nullptr) {
    return ALG_BAD_PARAM;
  }
  for (int32_t i = 0; i < n; ++i) {
    const TemplateRecord* rec = recordOf(templates[i]);
    // A null handle or one without a record is skipped, and the remaining templates keep their
    // array index in *TemplateIdx.
    if (rec == nullptr) continue;
    // Starting at -1 makes a probe without keypoints, for which matchTemplate writes nothing,
    // count as no match.
    int32_t raw = -1;
    int32_t value = -1;
    matchTemplate(*probe, rec, &raw, &value, whichPatch, viewLimit);
    if (raw > kMatchRawScoreFloor) {
      *score = reportedScore(raw);
      *TemplateIdx = i;
      *update = value;
      return ALG_OK;
    }
  }
  *score = 0;
  *TemplateIdx = -1;
  return ALG_OK;
}
