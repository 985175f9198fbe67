// Access to the link between two views of a template: for views a > b the
// entry links[linkBase(a) + b], whose transform maps view a into view b.
#ifndef FINGERPRINT_ALGO_ENROL_VIEW_LINKS_H_
#define FINGERPRINT_ALGO_ENROL_VIEW_LINKS_H_

#include <cstdint>

#include "features/ftr_record.h"
#include "template/template_record.h"

// The link between views a > b (both below nViews), or null when its entry
// lies outside the link table (a corrupt link base).
inline ViewLink* viewLink(const TemplateRecord* rec, int32_t a, int32_t b) {
  const int64_t entry = static_cast<int64_t>(rec->views[a]->linkBase) + b;
  if (entry < 0 || entry >= rec->nLinks) return nullptr;
  return rec->links[entry];
}

// That link's transform, or null for a placeholder or a missing entry.
inline AlgImage* linkTransform(const TemplateRecord* rec, int32_t a, int32_t b) {
  const ViewLink* link = viewLink(rec, a, b);
  return link != nullptr ? link->transform : nullptr;
}

#endif  // FINGERPRINT_ALGO_ENROL_VIEW_LINKS_H_
