/*
 * Rewrites a template's pairwise links after a probe has taken over the content of one view. The
 * two relink functions store the new image and counters, make that view the freshest, then rebuild
 * its links by chaining stored transforms through w, the view that T leads to. relateToReference
 * chains in the same way to place the probe in the reference frame, and pastes its mask into a
 * copy of the mosaic. Links without a transform are passed over, not filled in.
 */
#include "enrol/link_maintenance.h"

#include "core/alg_memory.h"
#include "enrol/local_transform.h"
#include "enrol/mosaic.h"
#include "enrol/view_links.h"

namespace {

// v holds the freshest content now; the views that were fresher move down.
void updateAges(TemplateRecord* rec, int32_t v) {
  // Only ranks above the view's old one drop, which closes the gap it leaves: from rank 3, ranks 4
  // to 42 become 3 to 41 and v takes 42, so no rank is lost or doubled.
  const int32_t rank = rec->views[v]->ageRank;
  for (uint32_t u = 0; u < rec->nViews; ++u) {
    if (rec->views[u]->ageRank > rank) rec->views[u]->ageRank -= 1;
  }
  rec->views[v]->ageRank = kFreshestAgeRank;
}

// target = first × second, when target and both sources exist.
void composeInto(AlgImage* target, AlgImage* first, AlgImage* second) {
  // relinkReplacedView passes one image as both target and operand, so the product must stay
  // correct when written in place.
  if (target == nullptr || first == nullptr || second == nullptr) return;
  multiplyTransform(first, second, target);
}

}  // namespace

void relinkViews(int32_t w, int32_t r, int32_t gain, const AlgImage* T, const AlgImage* probeImage,
                 TemplateRecord* rec) {
  if (r == w) {
    relinkReplacedView(w, gain, T, probeImage, rec);
    return;
  }
  rec->info.insertTotal += 1;
  FtrRecord* victim = rec->views[r];
  victim->area = gain;
  victim->matchCount = rec->views[w]->matchCount;
  victim->learnState = 1;
  copyImage(probeImage, victim->image);
  updateAges(rec, r);

  // The loop reads links of w and writes links of r, so no result feeds a later step and the order
  // of u does not matter.
  LocalTransform t(T);
  LocalTransform tInverse;
  invertTransform(T, tInverse.get());
  const auto nViews = static_cast<int32_t>(rec->nViews);
  for (int32_t u = 0; u < nViews; ++u) {
    if (u == r) continue;
    if (u == w) {
      // The direct link between r and w becomes T itself (or its inverse).
      AlgImage* target = r > w ? linkTransform(rec, r, w) : linkTransform(rec, w, r);
      if (target != nullptr) storeTransform(r > w ? t.get() : tInverse.get(), target);
      continue;
    }
    // A newer u reaches r by its link to w and then the inverse of T. An older u is reached from r
    // by T and then w's own link.
    if (u > r && u > w) {
      composeInto(linkTransform(rec, u, r), tInverse.get(), linkTransform(rec, u, w));
    } else if (u < r && u < w) {
      composeInto(linkTransform(rec, r, u), linkTransform(rec, w, u), t.get());
    } else if (r > w) {  // w < u < r
      AlgImage* target = linkTransform(rec, r, u);
      // The stored link runs from u to w, as u is the higher index, so it is inverted to lead on
      // from w. With w = 2, u = 5, r = 9, L(9, 5) is the inverse of L(5, 2) times T.
      AlgImage* source = linkTransform(rec, u, w);
      if (target == nullptr || source == nullptr) continue;
      LocalTransform sourceInverse;
      invertTransform(source, sourceInverse.get());
      multiplyTransform(sourceInverse.get(), t.get(), target);
    } else {  // r < u < w
      AlgImage* target = linkTransform(rec, u, r);
      AlgImage* source = linkTransform(rec, w, u);
      if (target == nullptr || source == nullptr) continue;
      // This product leads from r through w to u, but the slot holds the way from u to r, hence
      // the inversion in place.
      multiplyTransform(source, t.get(), target);
      invertTransform(target, target);
    }
  }
}

void relinkReplacedView(int32_t w, int32_t gain, const AlgImage* T, const AlgImage* probeImage,
                        TemplateRecord* rec) {
  rec->info.refreshTotal += 1;
  FtrRecord* view = rec->views[w];
  view->area = gain;
  view->refreshCount += 1;
  copyImage(probeImage, view->image);
  if (view->learnState == 1) view->learnState = 2;
  updateAges(rec, w);

  LocalTransform t(T);
  LocalTransform tInverse;
  invertTransform(T, tInverse.get());
  const auto nViews = static_cast<int32_t>(rec->nViews);
  for (int32_t u = 0; u < nViews; ++u) {
    if (u < w) {
      AlgImage* link = linkTransform(rec, w, u);
      // The old link starts at w's former content, so T is applied first to get there from the
      // probe. For newer views the link ends at that content and the inverse of T follows it.
      composeInto(link, link, t.get());
    } else if (u > w) {
      AlgImage* link = linkTransform(rec, u, w);
      composeInto(link, tInverse.get(), link);
    }
  }
}

int32_t relateToReference(const AlgImage* probeMask, const AlgImage* T, int32_t w, int32_t* x, int32_t* y,
                          AlgImage* Tref, AlgImage** mosaicOut, TemplateRecord* rec) {
  if (rec->views[w]->inMosaic == 0 || rec->mosaic == nullptr) return 0;
  const int32_t r = rec->refView;
  if (w == r) {
    storeTransform(T, Tref);
  } else if (w > r) {
    AlgImage* link = linkTransform(rec, w, r);
    if (link == nullptr) return 0;
    // The link stored with the newer view w already leads to the reference view. When w is the
    // older one, the link runs the other way and is inverted first.
    multiplyTransform(link, LocalTransform(T).get(), Tref);
  } else {
    AlgImage* link = linkTransform(rec, r, w);
    if (link == nullptr) return 0;
    LocalTransform inverse;
    invertTransform(link, inverse.get());
    multiplyTransform(inverse.get(), LocalTransform(T).get(), Tref);
  }

  // A successful paste releases the canvas it was given, so it gets a copy and rec->mosaic
  // survives.
  AlgImage* copy = createImage(rec->mosaic->width, rec->mosaic->height, 1);
  if (copy == nullptr) return 0;
  alg_memcpy(copy->data, rec->mosaic->data, static_cast<size_t>(copy->size));
  int32_t originX = rec->mosaicX;
  int32_t originY = rec->mosaicY;
  int32_t gain = 0;
  AlgImage* pasted = pasteViewMaskShifted(probeMask, copy, Tref, &originX, &originY, &gain);
  // Null leaves the copy with this function, which must release it. A refused paste returns the
  // copy itself with gain 0 and continues below.
  if (pasted == nullptr) {
    releaseImage(copy);
    *mosaicOut = nullptr;
    return 0;
  }
  *mosaicOut = pasted;
  *x = originX;
  *y = originY;
  // The stored origin goes with the returned canvas, which may have grown; rec->mosaic itself is
  // left as it was.
  rec->mosaicX = originX;
  rec->mosaicY = originY;
  return gain;
}

bool copyFtrRecord(const FtrRecord* src, FtrRecord* dst) {
  // The image is obtained first, so a failure returns before any field of dst is written.
  AlgImage* image = createImage(src->image->width, src->image->height, src->image->elemBytes);
  if (image == nullptr) return false;
  alg_memcpy(image->data, src->image->data, static_cast<size_t>(image->size));
  dst->image = image;
  dst->nKeypoints = src->nKeypoints;
  alg_memcpy(dst->points, src->points, sizeof(dst->points));
  dst->inMosaic = src->inMosaic;
  dst->linkBase = src->linkBase;
  dst->flag0Count = src->flag0Count;
  dst->quality = src->quality;
  dst->learnState = src->learnState;
  dst->area = src->area;
  dst->ageRank = src->ageRank;
  dst->refreshCount = src->refreshCount;
  dst->matchCount = src->matchCount;
  return true;
}
