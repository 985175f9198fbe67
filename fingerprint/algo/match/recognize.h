// Recognition of a probe against enrolled templates, views in index order up
// to a view limit (the check used while enrolling, to find a finger that is
// already enrolled).
//
// Scores are in 1/256. A passed view scores (256 × inliers + 11) / 22; a
// template's raw score is the mean score of its passed views when one view
// accepts the probe on its own or the template as a whole passes the
// ladders below, else 0. A template matches when its raw score exceeds 19.
#ifndef FINGERPRINT_ALGO_MATCH_RECOGNIZE_H_
#define FINGERPRINT_ALGO_MATCH_RECOGNIZE_H_

#include <cstdint>

#include "alg_template_api.h"
#include "features/ftr_record.h"
#include "template/template_record.h"

// Raw scores above this match.
inline constexpr int32_t kMatchRawScoreFloor = 19;

// The score reported to the caller for a raw score: (raw × 100) >> 8.
inline int32_t reportedScore(int32_t raw) { return (raw * 100) >> 8; }

// Compares probe with views 0 .. min(viewLimit, nViews) − 1 of rec.
// A probe without keypoints writes nothing. Otherwise *update = -1, and
// *raw receives the raw score (0 when viewLimit ≤ 0 or nothing matched).
// When a single view accepts the probe early, *update = 0 and *whichPatch is
// that view's index; *whichPatch is written in no other case. The probe and
// the template are only read.
void matchTemplate(const FtrRecord* probe, const TemplateRecord* rec, int32_t* raw, int32_t* update,
                   int32_t* whichPatch, int32_t viewLimit);

// recognizeLimited, the library entry over an array of templates, is
// declared in alg_template_api.h.

#endif  // FINGERPRINT_ALGO_MATCH_RECOGNIZE_H_
