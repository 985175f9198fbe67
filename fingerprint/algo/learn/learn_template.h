// Template learning from a probe that policy recognition accepted on view w:
// the probe joins the template as a new view while there is room, else it
// recycles the least valuable learned view or refreshes w in place; every
// call also credits w with a match and re-sorts the view order.
//
// Transforms are 3 × 3 (alg_image.h); T maps the probe into view w. Gains
// are pixel counts of new coverage (mosaic.h). The probe frame mask is an
// 80 × 80 mask of ones.
//
// Everything learning allocates is obtained before the template changes,
// except the mosaic rebuild after a refresh, which runs on the refreshed
// template; when it fails the refresh is put back (view_backup.h). So a
// learning call that runs out of memory leaves the template exactly as it
// was and sets *update to -1.
#ifndef FINGERPRINT_ALGO_LEARN_LEARN_TEMPLATE_H_
#define FINGERPRINT_ALGO_LEARN_LEARN_TEMPLATE_H_

#include <cstdint>

#include "alg_api.h"
#include "core/alg_image.h"
#include "features/ftr_record.h"
#include "template/template_record.h"

// *update on return.
inline constexpr int32_t kLearnNoMemory = -1;    // nothing changed (also: nothing proposed)
inline constexpr int32_t kLearnCounted = 0;      // counters and view order only
inline constexpr int32_t kLearnInserted = 1;     // the probe became a new view
inline constexpr int32_t kLearnRefreshed = 2;    // view w now holds the probe; mosaic rebuilt
inline constexpr int32_t kLearnRecycled = 3;     // another learned view now holds the probe

// Learns from probe (with its packed 10 × 80 binary image) on view
// whichPatch of rec. image is the probe's 8-bit capture, for its quality
// and foreground share. matchInfo->transform must be a 3 × 3 transform and
// whichPatch a view of rec; the caller checks. *update -1 on entry: nothing
// happens. probe, matchInfo and image are only read.
void learnTemplate(const AlgImage* image, const FtrRecord* probe, const MatchInfo* matchInfo, TemplateRecord* rec,
                   int32_t* update, int32_t whichPatch);

#endif  // FINGERPRINT_ALGO_LEARN_LEARN_TEMPLATE_H_
