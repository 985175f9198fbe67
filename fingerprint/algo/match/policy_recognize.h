// Policy recognition, the recognition used for unlocking: views in each
// template's view order, the policy ladder (policy_ladder.h), a learning
// proposal when one view accepts, match counts and a re-sorted view order
// when the template matches through the weak-match path, and a second pass
// over the reverse pairs of all views when one weak view is all there is.
//
// Scores in 1/256: a passed view scores (256 × inliers + 11) / 22, the raw
// score is the mean over the passed views; raw scores above 19 match.
#ifndef FINGERPRINT_ALGO_MATCH_POLICY_RECOGNIZE_H_
#define FINGERPRINT_ALGO_MATCH_POLICY_RECOGNIZE_H_

#include <cstdint>

#include "alg_api.h"
#include "features/ftr_record.h"
#include "match/view_check.h"
#include "template/template_record.h"

// The reverse pairs of every view, row v for view v, as the view checks of
// one policy recognition leave them: (view keypoint, probe keypoint), an
// empty entry (-1, -1).
using ReverseTable = int32_t[kReverseTableRows][kReverseTablePairs][2];

// The view check a policy recognition runs on view v (checkView, or a
// scripted one in tests); same contract as checkView.
using PolicyViewCheck = bool (*)(const FtrRecord* probe, const FtrRecord* view, int32_t v,
                                 int32_t* reverseTable, int32_t similarityFloor, ViewCheck* result);

// Matches probe against rec in rec's view order (entries naming no view are
// skipped). A probe without keypoints writes nothing. Otherwise *update =
// -1 and *raw receives the raw score (0 = no match). When a view accepts on
// its own: *update = 0, *whichPatch = that view, matchInfo->hint = its
// inliers and matchInfo->transform = a new copy of its probe → view
// transform (the previous one released); if that copy cannot be allocated
// nothing is proposed (*update -1, hint -1, no transform) but the score
// stands. A weak-path match adds 1 to the matchCount of every passed view
// and re-sorts the view order; no other path changes rec. Working memory
// that cannot be obtained fails the views it was needed for.
void matchTemplateByPolicy(const FtrRecord* probe, MatchInfo* matchInfo, TemplateRecord* rec, int32_t* raw,
                           int32_t* update, int32_t* whichPatch);

// As matchTemplateByPolicy, with check in place of checkView.
void matchTemplateByPolicyWith(PolicyViewCheck check, const FtrRecord* probe, MatchInfo* matchInfo,
                               TemplateRecord* rec, int32_t* raw, int32_t* update, int32_t* whichPatch);

// Second pass over every view of rec in index order with its reverse pairs
// from reverseTable (only rows of views the policy pass examined hold
// pairs; entries with a negative or out-of-range index are skipped). Returns
// the raw score, 0 for no match, a probe without keypoints or a template
// without views. Reads only.
int32_t recheckAllViews(const FtrRecord* probe, const ReverseTable reverseTable, const TemplateRecord* rec);

// recognizeByPolicy, the library entry over an array of templates, is
// declared in alg_template_api.h.

#endif  // FINGERPRINT_ALGO_MATCH_POLICY_RECOGNIZE_H_
