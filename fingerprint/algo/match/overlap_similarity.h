// How well two binary fingerprint images agree once one is moved onto the
// other.
//
// The probe's bit-packed binary image is unpacked, warped by the transform
// (probe → view, 3 × 3 layout of triplet_affine.h) onto the bounding box of
// its mapped frame inside the view's frame, and compared pixel by pixel with
// the view's binary image where both are defined (warped value 0 or 1; the
// warp fills 255 outside the probe, and bilinear mixes on its edge are above
// 1). Scores are in 1/256.
//
// Both functions allocate their working images through the memory hooks and
// free them before returning; when an allocation fails they return 0.
#ifndef FINGERPRINT_ALGO_MATCH_OVERLAP_SIMILARITY_H_
#define FINGERPRINT_ALGO_MATCH_OVERLAP_SIMILARITY_H_

#include <cstdint>

#include "core/alg_image.h"

// Agreement on 0-pixels, sZero = common 0-pixels among the compared pairs,
// plus an overlap bonus growing from 19 to 38 with the compared share of the
// probe frame (38 beyond half of it). When the 1-pixels hardly agree
// (sOne ≤ 19) the score stands only when it exceeds 220 and sOne exceeds 15,
// else the result is 128. Returns 19 .. 294, or 0 when the mapped probe
// covers no box of at least 2 × 2 pixels in the view.
int32_t overlapSimilarity(const AlgImage* probeImage, const AlgImage* viewImage,
                          const AlgImage* transform);

// Share of common 0-pixels among the compared pairs that are not both 1, in
// 1/256 (0 .. 256); 0 when no such pair exists. No bonus and no floor.
int32_t overlapSimilaritySingle(const AlgImage* probeImage, const AlgImage* viewImage,
                                const AlgImage* transform);

#endif  // FINGERPRINT_ALGO_MATCH_OVERLAP_SIMILARITY_H_
