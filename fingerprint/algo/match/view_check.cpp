#include "match/view_check.h"

#include "match/descriptor_match.h"
#include "match/orientation_filter.h"
#include "match/overlap_similarity.h"
#include "match/triplet_affine.h"

namespace {

// The recognition matcher keeps the best lastKept + 1 matches.
constexpr int32_t kRecognitionLastKept = 20;
constexpr int32_t kMaxCollectedPairs = kRecognitionLastKept + 1;

}  // namespace

AlgImage viewTransformImage(ViewCheck* check) {
  AlgImage image;
  initImageHeader(&image, 3, 3, 4);
  image.data = check->transform;
  return image;
}

bool checkView(const FtrRecord* probe, const FtrRecord* view, int32_t viewIndex,
               int32_t* reverseTable, int32_t similarityFloor, ViewCheck* result) {
  if (view->nKeypoints == 0) return false;

  int32_t forward[kForwardPairCapacity][2];
  for (auto& pair : forward) pair[0] = pair[1] = -1;
  matchDescriptorsRec(view, probe, kRecognitionLastKept, reverseTable, &viewIndex, forward);

  int32_t viewIdx[kMaxCollectedPairs];
  int32_t probeIdx[kMaxCollectedPairs];
  int32_t probePoints[kMaxCollectedPairs][2];
  int32_t viewPoints[kMaxCollectedPairs][2];
  int32_t probeAngles[kMaxCollectedPairs];
  int32_t viewAngles[kMaxCollectedPairs];
  int32_t n = 0;
  for (int32_t i = 0; i < kForwardPairCapacity && n < kMaxCollectedPairs; ++i) {
    if (forward[i][0] == -1) continue;
    const FtrPoint& v = view->points[forward[i][0]];
    const FtrPoint& p = probe->points[forward[i][1]];
    viewIdx[n] = forward[i][0];
    probeIdx[n] = forward[i][1];
    viewPoints[n][0] = v.x;
    viewPoints[n][1] = v.y;
    viewAngles[n] = v.angle;
    probePoints[n][0] = p.x;
    probePoints[n][1] = p.y;
    probeAngles[n] = p.angle;
    ++n;
  }
  if (n <= kMaxFailingInliers) return false;

  uint8_t maskBytes[kMaxCollectedPairs] = {};
  AlgImage mask;
  initImageHeader(&mask, n, 1, 1);
  mask.data = maskBytes;
  AlgImage transform = viewTransformImage(result);
  int32_t meanResidual = 0;
  estimateAffineRec(probePoints, viewPoints, viewAngles, probeAngles, n, &transform, &mask,
                    &meanResidual);
  for (int32_t j = 0; j < n; ++j) {
    if (maskBytes[j] == 0) viewIdx[j] = probeIdx[j] = -1;
  }
  filterByOrientation(view, probe, viewIdx, probeIdx, n);

  result->inliers = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (viewIdx[j] != -1) ++result->inliers;
  }
  if (result->inliers <= kMaxFailingInliers) return false;
  result->similarity = overlapSimilarity(probe->image, view->image, &transform);
  return result->similarity > similarityFloor;
}
