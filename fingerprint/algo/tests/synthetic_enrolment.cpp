/*
 * Computes the features of chosen impressions and assembles them by hand into a template record.
 * enrolImpressions takes one record per index from impressionFeatures and stores it as a view, so
 * the views and their links are then reached through the returned handle.
 */
#include "synthetic_enrolment.h"

#include <stdexcept>

#include "alg_memory.h"
#include "template_record.h"

namespace synthetic {

FtrRecord* impressionFeatures(sim::finger::Dataset& dataset, int finger, int impression) {
  sim::finger::Image8 capture = dataset.enhanced(finger, impression);
  FpImage image{capture.pixels.data(), static_cast<int16_t>(capture.width),
                static_cast<int16_t>(capture.height), 8, 1, 1, 1};
  FtrHandle* handle = CreateFtr();
  if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) {
    if (handle != nullptr) DestroyFtr(&handle);
    throw std::runtime_error("features of a synthetic impression");
  }
  // Take the record out of the handle and leave a fresh one behind.
  FtrRecord* features = *handle->ftr;
  *handle->ftr = newFtrRecord();
  DestroyFtr(&handle);
  return features;
}

TemplateHandle* enrolImpressions(sim::finger::Dataset& dataset, int finger,
                                 const std::vector<int>& impressions) {
  // Checked up front because the loop stores views without a bounds check of its own.
  if (impressions.size() > kMaxTemplateViews) throw std::runtime_error("too many views");
  auto* handle = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  TemplateRecord* record = newTemplate();
  if (handle == nullptr || record == nullptr) throw std::runtime_error("template allocation");
  handle->record = record;
  for (int impression : impressions) {
    const uint32_t v = record->nViews;
    FtrRecord* view = impressionFeatures(dataset, finger, impression);
    view->linkBase = v == 0 ? 0 : static_cast<int32_t>(record->nLinks);
    // View 0 gets one link and view v gets v, one per earlier view. Three views therefore have
    // link bases 0, 1 and 2, with 1, 1 and 2 links, and a fourth would start at 4.
    const uint32_t newLinks = v == 0 ? 1 : v;
    for (uint32_t l = 0; l < newLinks; ++l) {
      auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
      *link = {0, nullptr};
      record->links[record->nLinks++] = link;
    }
    record->views[v] = view;
    record->info.viewOrder[v] = static_cast<int32_t>(v);
    record->nViews = v + 1;
  }
  return handle;
}

}  // namespace synthetic
