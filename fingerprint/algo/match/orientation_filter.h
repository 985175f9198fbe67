// Removal of matched pairs whose keypoint rotation disagrees with the others.
//
// Each pair's rotation is the view keypoint's angle minus the probe
// keypoint's (Q12 radians, wrapped once). The pair farthest from the rounded
// mean rotation is removed while it lies between about 0.25 radian and
// 2π − 0.25 radian from the mean of the remaining pairs; the first pair that
// does not is kept and ends the filter.
#ifndef FINGERPRINT_ALGO_MATCH_ORIENTATION_FILTER_H_
#define FINGERPRINT_ALGO_MATCH_ORIENTATION_FILTER_H_

#include <cstdint>

#include "features/ftr_record.h"

// Entry j of viewIdx and probeIdx (j < n) is a matched pair of keypoint
// indices; -1 in viewIdx marks an empty entry, which is skipped. Rejected
// pairs get -1 in both lists; all other entries stay unchanged. When the
// working list cannot be allocated nothing is changed.
void filterByOrientation(const FtrRecord* view, const FtrRecord* probe, int32_t viewIdx[],
                         int32_t probeIdx[], int32_t n);

#endif  // FINGERPRINT_ALGO_MATCH_ORIENTATION_FILTER_H_
