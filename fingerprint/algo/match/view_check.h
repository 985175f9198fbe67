// Whether a probe matches one template view: descriptor pairs, a
// rotation-like affine transform with its inliers, orientation consistency
// and overlap similarity.
//
// Shared by the recognition ladders; each passes its own similarity floor.
#ifndef FINGERPRINT_ALGO_MATCH_VIEW_CHECK_H_
#define FINGERPRINT_ALGO_MATCH_VIEW_CHECK_H_

#include <cstdint>

#include "features/ftr_record.h"
#include "match/descriptor_match.h"
#include "template/template_record.h"

// Rows of the reverse pair table and pairs per row, as the recognition
// matcher fills them.
inline constexpr int32_t kReverseTableRows = kMaxTemplateViews;
inline constexpr int32_t kReverseTablePairs = kReverseRowPairs;
inline constexpr int32_t kReverseTableWords = kReverseTableRows * kReverseTablePairs * 2;

// A view fails with this many inliers or fewer (also with this many pairs).
inline constexpr int32_t kMaxFailingInliers = 4;

struct ViewCheck {
  int32_t inliers;
  int32_t similarity;    // overlapSimilarity of the probe onto the view
  int32_t transform[9];  // probe → view, 3 × 3 row order
};

// Runs the check of probe against view (slot viewIndex of its template).
// reverseTable (kReverseTableWords words) receives the view's reverse pairs
// in row viewIndex. Returns true when the view passes, with *result filled;
// false when it fails (result then unspecified). The view passes when its
// similarity exceeds similarityFloor. Memory shortage fails the view.
bool checkView(const FtrRecord* probe, const FtrRecord* view, int32_t viewIndex,
               int32_t* reverseTable, int32_t similarityFloor, ViewCheck* result);

// Verifies count matched pairs (view keypoint, probe keypoint; count at
// most kMaxCheckedPairs, indices valid for both records): the recognition
// affine estimate, its inlier mask, then the orientation filter. Writes the
// transform and the surviving pair count to *result and returns that count
// (0 when no transform was found or memory ran short).
inline constexpr int32_t kMaxCheckedPairs = 21;
int32_t verifyPairs(const FtrRecord* probe, const FtrRecord* view, const int32_t pairs[][2], int32_t count,
                    ViewCheck* result);

// An AlgImage header over the nine transform values of a ViewCheck, for the
// toolkit functions that take transform images. The header does not own the
// values; never release it.
AlgImage viewTransformImage(ViewCheck* check);

#endif  // FINGERPRINT_ALGO_MATCH_VIEW_CHECK_H_
