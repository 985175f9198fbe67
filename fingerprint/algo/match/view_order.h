// The recognition view order of a template: views sorted by descending
// match count, so the views that matched most often are checked first.
#ifndef FINGERPRINT_ALGO_MATCH_VIEW_ORDER_H_
#define FINGERPRINT_ALGO_MATCH_VIEW_ORDER_H_

#include "template/template_record.h"

// Re-sorts viewOrder[0 .. nViews − 1] by descending matchCount of the views
// they name. Ties keep their previous relative order: each position takes
// the first view of largest count at or after it, and the views it passes
// move down one place instead of being swapped (a stable selection sort).
// Entries that name no view of the template (out of range, or an empty
// slot) sort last, in their previous order. One view or none: nothing
// changes. Uses no memory.
void updateViewOrder(TemplateRecord* rec);

#endif  // FINGERPRINT_ALGO_MATCH_VIEW_ORDER_H_
