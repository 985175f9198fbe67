/*
 * Snapshots a template's counts, flags and mosaic fields, lets one step change the template in
 * place, then ends in commit or rollback. Mosaic ownership is decided by pointer comparison: a
 * canvas equal to the noted one is the undo copy and is kept, while a different one was drawn by
 * the step and may be freed. Transforms follow the same idea through the list of replaced links,
 * where the first old transform is kept and later ones are released at once.
 */
#include "enrol/step_journal.h"

#include "core/alg_memory.h"
#include "enrol/local_transform.h"
#include "enrol/mosaic.h"
#include "features/ftr_record.h"

StepJournal::StepJournal(TemplateRecord* rec)
    : rec_(rec),
      nViews_(rec->nViews),
      nLinks_(rec->nLinks),
      mosaic_(rec->mosaic),
      refView_(rec->refView),
      mosaicX_(rec->mosaicX),
      mosaicY_(rec->mosaicY),
      mosaicState_(rec->mosaicState),
      viewOrder_{},
      inMosaic_{},
      replaced_{} {
  for (uint32_t i = 0; i < kMaxTemplateViews; ++i) viewOrder_[i] = rec->info.viewOrder[i];
  for (uint32_t v = 0; v < nViews_; ++v) inMosaic_[v] = rec->views[v]->inMosaic;
}

bool StepJournal::replaceTransform(ViewLink* link, const AlgImage* t) {
  AlgImage* fresh = createImage(3, 3, 4);
  if (fresh == nullptr) return false;
  // The values are copied before the old transform is released, so t may be the link's own
  // transform.
  storeTransform(t, fresh);
  bool noted = false;
  for (uint32_t i = 0; i < nReplaced_; ++i) noted = noted || replaced_[i].link == link;
  if (noted) {
    // The transform it replaces was made by this step.
    releaseImageRef(&link->transform);
  } else {
    // Each link is noted once, and a step rewrites at most one link per
    // view plus the new view's link to the reference view.
    replaced_[nReplaced_++] = {link, link->transform};
  }
  link->transform = fresh;
  return true;
}

void StepJournal::placeView(uint32_t v) { rec_->views[v]->inMosaic = 1; }

bool StepJournal::pasteIntoMosaic(const AlgImage* mask, const AlgImage* T, int32_t* gain) {
  AlgImage* canvas = rec_->mosaic;
  if (canvas == nullptr) {
    *gain = 0;
    return true;
  }
  // The paste consumes its canvas: the mosaic found at the start goes in as
  // a copy, so that it can still be put back.
  if (canvas == mosaic_) {
    canvas = createImage(mosaic_->width, mosaic_->height, 1);
    if (canvas == nullptr) return false;
    alg_memcpy(canvas->data, mosaic_->data, static_cast<size_t>(mosaic_->size));
  }
  int32_t pasteGain = 0;
  AlgImage* pasted = pasteViewMaskShifted(mask, canvas, T, &rec_->mosaicX, &rec_->mosaicY, &pasteGain);
  if (pasted == nullptr) {
    // A private copy is freed here, but a canvas the step drew earlier still belongs to the
    // template and stays.
    if (canvas != rec_->mosaic) releaseImage(canvas);
    return false;
  }
  // This is a plain assignment because the paste has consumed the old canvas; setMosaic would
  // release it a second time.
  rec_->mosaic = pasted;
  *gain = pasteGain;
  return true;
}

bool StepJournal::resetMosaic() {
  AlgImage* square = newSquareCanvas();
  if (square == nullptr) return false;
  setMosaic(square);
  rec_->mosaicX = 0;
  rec_->mosaicY = 0;
  return true;
}

void StepJournal::setMosaic(AlgImage* canvas) {
  // The canvas noted at the start is spared because rollback hands it back through this same
  // method.
  if (rec_->mosaic != mosaic_) releaseImageRef(&rec_->mosaic);
  rec_->mosaic = canvas;
}

void StepJournal::dropNewViews() {
  for (uint32_t l = nLinks_; l < rec_->nLinks; ++l) {
    // A new link's replaced transform goes with it.
    for (uint32_t i = 0; i < nReplaced_; ++i) {
      if (replaced_[i].link == rec_->links[l]) {
        releaseImageRef(&replaced_[i].old);
        // The last entry fills the hole, and the search can stop because a link is noted once.
        replaced_[i] = replaced_[--nReplaced_];
        break;
      }
    }
    releaseImageRef(&rec_->links[l]->transform);
    alg_free(rec_->links[l]);
    rec_->links[l] = nullptr;
  }
  for (uint32_t v = nViews_; v < rec_->nViews; ++v) freeFtrRecord(&rec_->views[v]);
  if (rec_->nLinks > nLinks_) rec_->nLinks = nLinks_;
  if (rec_->nViews > nViews_) rec_->nViews = nViews_;
}

void StepJournal::commit() {
  for (uint32_t i = 0; i < nReplaced_; ++i) releaseImageRef(&replaced_[i].old);
  nReplaced_ = 0;
  if (rec_->mosaic != mosaic_ && mosaic_ != nullptr) releaseImage(mosaic_);
  mosaic_ = rec_->mosaic;
}

void StepJournal::rollback() {
  for (uint32_t i = 0; i < nReplaced_; ++i) {
    releaseImageRef(&replaced_[i].link->transform);
    replaced_[i].link->transform = replaced_[i].old;
  }
  // The list must be empty before dropNewViews, which would otherwise release an old transform
  // that has just been put back on a new link.
  nReplaced_ = 0;
  dropNewViews();
  for (uint32_t v = 0; v < nViews_; ++v) rec_->views[v]->inMosaic = inMosaic_[v];
  setMosaic(mosaic_);
  rec_->refView = refView_;
  rec_->mosaicX = mosaicX_;
  rec_->mosaicY = mosaicY_;
  rec_->mosaicState = mosaicState_;
  for (uint32_t i = 0; i < kMaxTemplateViews; ++i) rec_->info.viewOrder[i] = viewOrder_[i];
}
