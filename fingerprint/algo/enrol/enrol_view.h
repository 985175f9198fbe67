// Adding one enrolment sample to a template as a new view: its links to the
// older views, its place in the coverage mosaic through the reference view,
// the views it brings into the mosaic, the new area it covers and the overlap
// with the previous view, and taking it out again when the overlap is above
// the caller's limit.
//
// Overlap: 100 − (g × 100) / 6,401 for the gain g of a footprint paste
// (truncating; a gain of 6,400 still measures 1), 0 when nothing is
// measured.
#ifndef FINGERPRINT_ALGO_ENROL_ENROL_VIEW_H_
#define FINGERPRINT_ALGO_ENROL_ENROL_VIEW_H_

#include <cstdint>

#include "features/ftr_record.h"
#include "frame_geometry.h"
#include "template/template_record.h"

// A view's area before its coverage is measured: the whole 80 × 80 square.
inline constexpr int32_t kFullViewArea = kFramePixels;
// Samples and links need at least this many keypoints, pairs and inliers.
inline constexpr int32_t kMinEnrolKeypoints = 5;

// Adds a copy of sample (its quality word set to quality) to rec as a new
// view. *added = 1 when the view stays, else 0 (fewer than 5 keypoints, 43
// views already held, or an overlap above overlapLimit, in which case the
// view is dropped again with dropLastView's rules); *overlapPercent receives
// each overlap measured. Returns ALG_OK; ALG_NO_MEMORY when memory runs out,
// with rec exactly as it was, *added 0 and *overlapPercent 0. The sample
// stays the caller's.
int32_t enrollView(FtrRecord* sample, TemplateRecord* rec, int32_t quality, int32_t* added,
                   int32_t* overlapPercent, int32_t overlapLimit);

// Removes the newest view of rec (nViews ≥ 1) with its links and redraws the
// mosaic (rebuildMosaic). refView, mosaicState, viewOrder and the other views'
// flags stay. Returns ALG_OK, or ALG_NO_MEMORY when the mosaic cannot be
// redrawn: the view is then still removed and the old mosaic kept.
int32_t dropLastView(TemplateRecord* rec);

#endif  // FINGERPRINT_ALGO_ENROL_ENROL_VIEW_H_
