/*
 * Decides whether a probe matches one stored view, running the cheaper rejections first. checkView
 * collects descriptor pairs, hands them to verifyPairs for the geometric test, and computes the
 * overlap similarity only if enough pairs survive. The transform travels between these steps
 * inside ViewCheck, wrapped by viewTransformImage, so verifyPairs has to run before the similarity
 * is taken.
 */
#include "match/view_check.h"

#include "match/descriptor_match.h"
#include "match/orientation_filter.h"
#include "match/overlap_similarity.h"
#include "match/triplet_affine.h"

namespace {

// The recognition matcher keeps the best lastKept + 1 matches.
constexpr int32_t kRecognitionLastKept = 20;
static_assert(kRecognitionLastKept + 1 == kMaxCheckedPairs, "a view check verifies every kept match");
static_assert(kReverseTablePairs == kMaxCheckedPairs, "a reverse row holds every kept match");

}  // namespace

AlgImage viewTransformImage(ViewCheck* check) {
  AlgImage image;
  initImageHeader(&image, 3, 3, 4);
  image.data = check->transform;
  return image;
}

int32_t verifyPairs(const FtrRecord* probe, const FtrRecord* view, const int32_t pairs[][2], int32_t count,
                    ViewCheck* result) {
  int32_t viewIdx[kMaxCheckedPairs];
  int32_t probeIdx[kMaxCheckedPairs];
  int32_t probePoints[kMaxCheckedPairs][2];
  int32_t viewPoints[kMaxCheckedPairs][2];
  int32_t probeAngles[kMaxCheckedPairs];
  int32_t viewAngles[kMaxCheckedPairs];
  const int32_t n = count < kMaxCheckedPairs ? count : kMaxCheckedPairs;
  for (int32_t i = 0; i < n; ++i) {
    const FtrPoint& v = view->points[pairs[i][0]];
    const FtrPoint& p = probe->points[pairs[i][1]];
    viewIdx[i] = pairs[i][0];
    probeIdx[i] = pairs[i][1];
    viewPoints[i][0] = v.x;
    viewPoints[i][1] = v.y;
    viewAngles[i] = v.angle;
    probePoints[i][0] = p.x;
    probePoints[i][1] = p.y;
    probeAngles[i] = p.angle;
  }

  // Must start at zero: the estimator leaves the mask untouched when it chooses no candidate, and
  // then every pair is dropped below and the count is 0.
  uint8_t maskBytes[kMaxCheckedPairs] = {};
  AlgImage mask;
  initImageHeader(&mask, n, 1, 1);
  mask.data = maskBytes;
  AlgImage transform = viewTransformImage(result);
  int32_t meanResidual = 0;
  // The probe is the source and the view the destination, but the angle arrays go in the opposite
  // order, view first.
  estimateAffineRec(probePoints, viewPoints, viewAngles, probeAngles, n, &transform, &mask,
                    &meanResidual);
  // Outliers are marked −1 in both lists rather than removed, so the two lists stay aligned by
  // position for the orientation filter.
  for (int32_t j = 0; j < n; ++j) {
    if (maskBytes[j] == 0) viewIdx[j] = probeIdx[j] = -1;
  }
  filterByOrientation(view, probe, viewIdx, probeIdx, n);

  result->inliers = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (viewIdx[j] != -1) ++result->inliers;
  }
  return result->inliers;
}

bool checkView(const FtrRecord* probe, const FtrRecord* view, int32_t viewIndex,
               int32_t* reverseTable, int32_t similarityFloor, ViewCheck* result) {
  if (view->nKeypoints == 0) return false;

  int32_t forward[kForwardPairCapacity][2];
  // Slots still at −1 after matching count as unused and are skipped when the pairs are gathered.
  for (auto& pair : forward) pair[0] = pair[1] = -1;
  matchDescriptorsRec(view, probe, kRecognitionLastKept, reverseTable, &viewIndex, forward);

  int32_t pairs[kMaxCheckedPairs][2];
  int32_t n = 0;
  for (int32_t i = 0; i < kForwardPairCapacity && n < kMaxCheckedPairs; ++i) {
    if (forward[i][0] == -1) continue;
    pairs[n][0] = forward[i][0];
    pairs[n][1] = forward[i][1];
    ++n;
  }
  // Four pairs can never give five inliers, so the triplet search is skipped. The next test is
  // still needed, since the estimate or the orientation filter can drop pairs.
  if (n <= kMaxFailingInliers) return false;
  if (verifyPairs(probe, view, pairs, n, result) <= kMaxFailingInliers) return false;
  AlgImage transform = viewTransformImage(result);
  result->similarity = overlapSimilarity(probe->image, view->image, &transform);
  return result->similarity > similarityFloor;
}
