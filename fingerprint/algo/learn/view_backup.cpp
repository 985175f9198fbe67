/*
 * Takes a snapshot of one template view and of the template-wide values tied to it, and writes it
 * back in place. Allocation is kept apart from copying: reserve is the step that can fail, while
 * save and restore only copy, so both need a reserve that returned true. The view index is
 * remembered from reserve, and the image size and number of views must not change between the
 * calls.
 */
#include "learn/view_backup.h"

#include "core/alg_memory.h"
#include "enrol/local_transform.h"
#include "enrol/view_links.h"

struct ViewBackup::Saved {
  int32_t view;
  FtrRecord record;  // by value; its image pointer is the view's own
  uint8_t* imageBytes;
  int32_t imageSize;
  int32_t linkValues[kMaxTemplateViews][kTransformValues];
  int32_t ageRank[kMaxTemplateViews];
  int32_t mosaicX;
  int32_t mosaicY;
  TemplateInfo info;
};

ViewBackup::~ViewBackup() {
  if (saved_ == nullptr) return;
  alg_free(saved_->imageBytes);
  alg_free(saved_);
}

bool ViewBackup::reserve(const TemplateRecord* rec, int32_t v) {
  auto* saved = static_cast<Saved*>(alg_malloc(sizeof(Saved)));
  if (saved == nullptr) return false;
  const AlgImage* image = rec->views[v]->image;
  saved->view = v;
  saved->imageSize = image == nullptr ? 0 : image->size;
  saved->imageBytes = nullptr;
  if (saved->imageSize > 0) {
    saved->imageBytes = static_cast<uint8_t*>(alg_malloc(static_cast<size_t>(saved->imageSize)));
    if (saved->imageBytes == nullptr) {
      // saved_ is not set yet, so the block must be freed here; the destructor would not find it.
      alg_free(saved);
      return false;
    }
  }
  saved_ = saved;
  return true;
}

void ViewBackup::save(const TemplateRecord* rec) {
  const int32_t v = saved_->view;
  const FtrRecord* view = rec->views[v];
  alg_memcpy(&saved_->record, view, sizeof(FtrRecord));
  if (saved_->imageBytes != nullptr) {
    alg_memcpy(saved_->imageBytes, view->image->data, static_cast<size_t>(saved_->imageSize));
  }
  for (uint32_t u = 0; u < rec->nViews; ++u) {
    saved_->ageRank[u] = rec->views[u]->ageRank;
    const auto other = static_cast<int32_t>(u);
    // A link is looked up with the larger view index first. For v = 2, view 0 gives (2, 0) and
    // view 3 gives (3, 2); v itself has no link, so its row stays unwritten.
    const AlgImage* link = other < v ? linkTransform(rec, v, other) : other > v ? linkTransform(rec, other, v) : nullptr;
    if (link != nullptr) alg_memcpy(saved_->linkValues[u], link->data, sizeof(saved_->linkValues[u]));
  }
  saved_->mosaicX = rec->mosaicX;
  saved_->mosaicY = rec->mosaicY;
  saved_->info = rec->info;
}

void ViewBackup::restore(TemplateRecord* rec) const {
  const int32_t v = saved_->view;
  FtrRecord* view = rec->views[v];
  AlgImage* image = view->image;
  alg_memcpy(view, &saved_->record, sizeof(FtrRecord));
  // The record copy also brought back the image pointer noted by save. The view keeps its present
  // image object, and the saved bytes go into that.
  view->image = image;
  if (saved_->imageBytes != nullptr) {
    alg_memcpy(image->data, saved_->imageBytes, static_cast<size_t>(saved_->imageSize));
  }
  for (uint32_t u = 0; u < rec->nViews; ++u) {
    rec->views[u]->ageRank = saved_->ageRank[u];
    const auto other = static_cast<int32_t>(u);
    AlgImage* link = other < v ? linkTransform(rec, v, other) : other > v ? linkTransform(rec, other, v) : nullptr;
    if (link != nullptr) alg_memcpy(link->data, saved_->linkValues[u], sizeof(saved_->linkValues[u]));
  }
  rec->mosaicX = saved_->mosaicX;
  rec->mosaicY = saved_->mosaicY;
  rec->info = saved_->info;
}
