/*
 * Re-sorts a template's view order in place by repeated selection. countOf turns each entry into a
 * comparable count, checking its range before using it as an index.
 */
#include "match/view_order.h"

#include <cstdint>

#include "features/ftr_record.h"

namespace {

// An entry that names no view sorts below every count.
constexpr int64_t kNoViewCount = INT64_MIN;

int64_t countOf(const TemplateRecord* rec, int32_t view, int32_t nViews) {
  if (view < 0 || view >= nViews || rec->views[view] == nullptr) return kNoViewCount;
  return rec->views[view]->matchCount;
}

}  // namespace

void updateViewOrder(TemplateRecord* rec) {
  const int32_t nViews = static_cast<int32_t>(rec->nViews < kMaxTemplateViews ? rec->nViews : kMaxTemplateViews);
  int32_t* order = rec->info.viewOrder;
  for (int32_t i = 0; i + 1 < nViews; ++i) {
    int32_t best = i;
    int64_t bestCount = countOf(rec, order[i], nViews);
    for (int32_t j = i + 1; j < nViews; ++j) {
      const int64_t count = countOf(rec, order[j], nViews);
      if (count > bestCount) {
        best = j;
        bestCount = count;
      }
    }
    const int32_t chosen = order[best];
    // Copies from the back so no entry is lost: with counts 1, 1, 1, 2 the order 0, 1, 2, 3
    // becomes 3, 0, 1, 2.
    for (int32_t j = best; j > i; --j) order[j] = order[j - 1];
    order[i] = chosen;
  }
}
