#include "enrol/enrol_view.h"

#include "alg_api.h"
#include "core/alg_memory.h"
#include "match/descriptor_match.h"
#include "enrol/link_maintenance.h"
#include "enrol/local_transform.h"
#include "enrol/mosaic.h"
#include "enrol/step_journal.h"
#include "enrol/view_links.h"
#include "match/overlap_similarity.h"
#include "match/triplet_affine.h"

namespace {

// Matches kept per view pair when linking.
constexpr int32_t kLinkLastKept = 15;
// Similarity (1/256) a view pair needs to be placed through its link, and
// the higher one a link of only 5 inliers needs to anchor a sample.
constexpr int32_t kPlaceSimilarity = 136;
constexpr int32_t kWeakLinkSimilarity = 207;
// A view taken into the mosaic through the new view's reference link.
constexpr int32_t kAnchorViewSimilarity = 130;
// Inliers of a link that anchors on its own, and of one that measures the
// overlap with an anchored neighbour.
constexpr int32_t kStrongLinkTag = 6;
constexpr int32_t kOverlapLinkTag = 9;
constexpr int32_t kOverlapDivisor = 6401;

int32_t overlapFromGain(int32_t gain) { return 100 - (gain * 100) / kOverlapDivisor; }

// Everything one step works on.
struct Step {
  TemplateRecord* rec;
  StepJournal* journal;
  int32_t n;            // the new view
  AlgImage* mask;       // footprint of 1s
  AlgImage* trial;      // trial canvas: one view's square of 1s
  int32_t* overlapPercent;
  int32_t stepGain = 0;
  int32_t overlap = 0;
  bool linked[kMaxTemplateViews] = {};

  FtrRecord* view(int32_t v) const { return rec->views[v]; }
  AlgImage* toView(int32_t u) const { return linkTransform(rec, n, u); }
  uint32_t tag(int32_t u) const { return viewLink(rec, n, u)->tag; }
  int32_t similarity(int32_t a, int32_t b, const AlgImage* t) const {
    return overlapSimilarity(view(a)->image, view(b)->image, t);
  }
  void measure(int32_t gain) {
    overlap = overlapFromGain(gain);
    *overlapPercent = overlap;
  }
  // Gain of the footprint through t on the trial canvas; false when memory
  // runs out.
  bool trialGain(const AlgImage* t, int32_t* gain) const {
    int32_t x = 0, y = 0;
    return pasteViewMask(mask, trial, t, &x, &y, gain) != nullptr;
  }
};

void resetViewOrder(TemplateRecord* rec) {
  for (uint32_t i = 0; i < kMaxTemplateViews; ++i) {
    rec->info.viewOrder[i] = i < rec->nViews ? static_cast<int32_t>(i) : kNoView;
  }
}

// The sample's copy as view record: fresh counters, area of a whole square.
FtrRecord* newViewRecord(const FtrRecord* sample, int32_t linkBase, int32_t ageRank) {
  FtrRecord* view = newFtrRecord();
  if (view == nullptr) return nullptr;
  if (!copyFtrRecord(sample, view)) {
    freeFtrRecord(&view);
    return nullptr;
  }
  view->linkBase = linkBase;
  view->learnState = 0;
  view->area = kFullViewArea;
  view->ageRank = ageRank;
  view->refreshCount = 0;
  view->matchCount = 0;
  return view;
}

bool appendLink(TemplateRecord* rec, uint32_t tag, AlgImage* transform) {
  auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
  if (link == nullptr) return false;
  *link = {tag, transform};
  rec->links[rec->nLinks++] = link;
  return true;
}

// link(n, u): the affine fit of the descriptor matches from the new view into
// view u, kept with its inlier count when it explains at least 5 pairs.
bool linkToView(Step* step, int32_t u) {
  const FtrRecord* older = step->view(u);
  const FtrRecord* fresh = step->view(step->n);
  int32_t match[kMaxKeypoints];
  matchDescriptorsReg(older, fresh, kLinkLastKept, match);
  int32_t freshPoints[kMaxKeypoints][2];
  int32_t olderPoints[kMaxKeypoints][2];
  int32_t pairs = 0;
  for (int32_t i = 0; i < older->nKeypoints; ++i) {
    if (match[i] < 0) continue;
    freshPoints[pairs][0] = fresh->points[match[i]].x;
    freshPoints[pairs][1] = fresh->points[match[i]].y;
    olderPoints[pairs][0] = older->points[i].x;
    olderPoints[pairs][1] = older->points[i].y;
    ++pairs;
  }
  if (pairs < kMinEnrolKeypoints) return appendLink(step->rec, 0, nullptr);

  AlgImage* transform = createImage(3, 3, 4);
  AlgImage* inliers = createImage(pairs, 1, 1);
  if (transform == nullptr || inliers == nullptr) {
    releaseImageRef(&transform);
    releaseImageRef(&inliers);
    return false;
  }
  alg_memset(inliers->data, 0, static_cast<size_t>(pairs));
  int32_t residual = 0;
  estimateAffineReg(freshPoints, olderPoints, pairs, transform, inliers, &residual);
  uint32_t count = 0;
  for (int32_t i = 0; i < pairs; ++i) count += static_cast<const uint8_t*>(inliers->data)[i];
  releaseImage(inliers);
  if (count < static_cast<uint32_t>(kMinEnrolKeypoints)) {
    releaseImage(transform);
    return appendLink(step->rec, 0, nullptr);
  }
  if (!appendLink(step->rec, count, transform)) {
    releaseImage(transform);
    return false;
  }
  step->linked[u] = true;
  return true;
}

// The linked view with the most inliers among those placed (or not) as
// asked, the first of equal ones; -1 when there is none.
int32_t bestLinkedView(const Step& step, bool placed) {
  int32_t best = -1;
  for (int32_t u = 0; u < step.n; ++u) {
    if (!step.linked[u] || (step.view(u)->inMosaic > 0) != placed) continue;
    if (best < 0 || step.tag(u) > step.tag(best)) best = u;
  }
  return best;
}

// C = T(n → ref) through the anchored neighbour b; false when a link to the
// reference view is missing (a corrupt template).
bool throughNeighbour(const Step& step, int32_t b, LocalTransform* c) {
  const int32_t ref = step.rec->refView;
  AlgImage* toB = step.toView(b);
  if (b == ref) {
    c->set(toB);
    return true;
  }
  AlgImage* between = b > ref ? linkTransform(step.rec, b, ref) : linkTransform(step.rec, ref, b);
  if (between == nullptr) return false;
  LocalTransform bToRef(between);
  if (b < ref) invertTransform(between, bToRef.get());
  multiplyTransform(bToRef.get(), toB, c->get());
  return true;
}

// Placement through an already anchored neighbour, or the first anchoring
// of the mosaic on a strongly linked view. False when memory runs out.
bool placeThroughNeighbour(Step* step) {
  TemplateRecord* rec = step->rec;
  const int32_t b = bestLinkedView(*step, true);
  if (b >= 0) {
    LocalTransform c;
    if (!throughNeighbour(*step, b, &c)) return true;
    const uint32_t tag = step->tag(b);
    const int32_t s = step->similarity(step->n, b, step->toView(b));
    // Linked views hold at least 5 inliers; fewer than 6 need the higher
    // similarity.
    const bool accepted = s >= kPlaceSimilarity && (tag >= kStrongLinkTag || s >= kWeakLinkSimilarity);
    if (!accepted) {
      // A new link: no journal entry needed to release it.
      ViewLink* link = viewLink(rec, step->n, b);
      releaseImageRef(&link->transform);
      link->tag = 0;
      step->linked[b] = false;
      return true;
    }
    if (!step->journal->replaceTransform(viewLink(rec, step->n, rec->refView), c.get())) return false;
    step->view(step->n)->inMosaic = 1;
    if (!step->journal->pasteIntoMosaic(step->mask, c.get(), &step->stepGain)) return false;
    for (int32_t u = 0; u < step->n; ++u) {
      if (!step->linked[u] || step->view(u)->inMosaic <= 0 || step->tag(u) < kOverlapLinkTag) continue;
      int32_t gain = 0;
      if (!step->trialGain(step->toView(u), &gain)) return false;
      step->measure(gain);
      break;
    }
    return true;
  }
  if (rec->mosaicState != 0) return true;

  // The mosaic still holds one square: anchor it on the best linked view.
  const int32_t a = bestLinkedView(*step, false);
  if (a < 0 || step->tag(a) < static_cast<uint32_t>(kStrongLinkTag)) return true;
  rec->refView = a;
  // A fresh square at origin (0, 0): the old canvas and origin belong to
  // the previous reference view.
  if (!step->journal->resetMosaic()) return false;
  if (step->similarity(step->n, a, step->toView(a)) < kPlaceSimilarity) return true;
  step->view(step->n)->inMosaic = 1;
  step->journal->placeView(static_cast<uint32_t>(a));
  rec->mosaicState = 1;
  if (!step->journal->pasteIntoMosaic(step->mask, step->toView(a), &step->stepGain)) return false;
  if (a == step->n - 1) step->measure(step->stepGain);
  return true;
}

// Writes `toReference` (view v → reference frame) as the link between v and
// the reference view. The reference view itself has no such link.
bool storeReferenceLink(Step* step, int32_t v, const AlgImage* toReference) {
  const int32_t ref = step->rec->refView;
  if (v > ref) {
    ViewLink* link = viewLink(step->rec, v, ref);
    return link == nullptr || step->journal->replaceTransform(link, toReference);
  }
  ViewLink* link = viewLink(step->rec, ref, v);
  if (link == nullptr) return true;
  LocalTransform fromReference;
  invertTransform(toReference, fromReference.get());
  return step->journal->replaceTransform(link, fromReference.get());
}

// Walks the chain P back from member k to P[0], composing so that *a, which
// maps P[k] into some view, ends up mapping P[0] into it. False when a chain
// member has no link to any earlier one.
bool walkChain(const TemplateRecord* rec, const int32_t* chain, int32_t k, LocalTransform* a) {
  while (k > 0) {
    int32_t j = k - 1;
    while (j >= 0 && linkTransform(rec, chain[j], chain[k]) == nullptr) --j;
    if (j < 0) return false;
    multiplyTransform(a->get(), linkTransform(rec, chain[j], chain[k]), a->get());
    k = j;
  }
  return true;
}

// Older unplaced views reached from u through chains of links: each is
// placed with D = M × A⁻¹, A mapping u into it.
bool propagateFrom(Step* step, int32_t u, AlgImage* m) {
  const TemplateRecord* rec = step->rec;
  int32_t chain[kMaxTemplateViews];
  int32_t length = 0;
  chain[length++] = u;
  for (int32_t target = u - 1; target >= 0; --target) {
    if (step->view(target)->inMosaic > 0 || target == rec->refView) continue;
    for (int32_t k = length - 1; k >= 0; --k) {
      const int32_t p = chain[k];
      AlgImage* pToTarget = linkTransform(rec, p, target);
      if (pToTarget == nullptr) continue;
      LocalTransform a(pToTarget);
      if (!walkChain(rec, chain, k, &a)) continue;
      if (step->similarity(p, target, pToTarget) < kPlaceSimilarity) continue;
      LocalTransform aInverse;
      invertTransform(a.get(), aInverse.get());
      LocalTransform d;
      multiplyTransform(m, aInverse.get(), d.get());
      step->journal->placeView(static_cast<uint32_t>(target));
      if (!storeReferenceLink(step, target, d.get())) return false;
      int32_t unused = 0;
      if (!step->journal->pasteIntoMosaic(step->mask, d.get(), &unused)) return false;
      chain[length++] = target;
      break;
    }
  }
  return true;
}

// Linked views still outside the mosaic: measured against the new view
// (area path) or placed through the new view's reference link, with the
// older views their links reach. Sets *areaDone when the view's area is
// final. False when memory runs out.
bool placeUnanchored(Step* step, bool* areaDone) {
  TemplateRecord* rec = step->rec;
  int32_t unplaced[kMaxTemplateViews];
  int32_t count = 0;
  for (int32_t u = 0; u < step->n; ++u) {
    if (step->linked[u] && step->view(u)->inMosaic == 0) unplaced[count++] = u;
  }
  if (count == 0) return true;

  AlgImage* toReference = linkTransform(rec, step->n, rec->refView);
  if (rec->mosaicState == 0 || toReference == nullptr) {
    int32_t best = kFullViewArea;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t u = unplaced[i];
      if (step->similarity(step->n, u, step->toView(u)) < kPlaceSimilarity) continue;
      int32_t gain = 0;
      if (!step->trialGain(step->toView(u), &gain)) return false;
      if (gain < best) best = gain;
      if (u == step->n - 1) step->measure(gain);
    }
    step->view(step->n)->area = best;
    *areaDone = true;
    return true;
  }

  LocalTransform c(toReference);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t u = unplaced[i];
    if (u == rec->refView) continue;
    LocalTransform uToNew;
    invertTransform(step->toView(u), uToNew.get());
    LocalTransform m;
    multiplyTransform(c.get(), uToNew.get(), m.get());
    if (step->similarity(step->n, u, step->toView(u)) < kAnchorViewSimilarity) continue;
    step->journal->placeView(static_cast<uint32_t>(u));
    if (!storeReferenceLink(step, u, m.get())) return false;
    if (!step->journal->pasteIntoMosaic(step->mask, m.get(), &step->stepGain)) return false;
    if (u == step->n - 1 && step->tag(u) >= static_cast<uint32_t>(kStrongLinkTag)) {
      int32_t gain = 0;
      if (!step->trialGain(step->toView(u), &gain)) return false;
      step->measure(gain);
    }
    if (!propagateFrom(step, u, m.get())) return false;
  }
  return true;
}

// The first view: placeholder link, the mosaic its square.
bool addFirstView(TemplateRecord* rec, const FtrRecord* sample, StepJournal* journal) {
  FtrRecord* view = newViewRecord(sample, 0, 0);
  if (view == nullptr) return false;
  rec->views[0] = view;
  rec->nViews = 1;
  if (!appendLink(rec, 0, nullptr) || !journal->resetMosaic()) return false;
  rec->refView = 0;
  rec->mosaicState = 0;
  resetViewOrder(rec);
  return true;
}

// Steps after the new view n is appended; false when memory runs out.
bool linkAndPlace(Step* step, int32_t overlapLimit, int32_t* added) {
  TemplateRecord* rec = step->rec;
  bool anyLink = false;
  for (int32_t u = 0; u < step->n; ++u) {
    if (!linkToView(step, u)) return false;
    anyLink = anyLink || step->linked[u];
  }
  if (!anyLink) {
    resetViewOrder(rec);
    return true;
  }
  if (!placeThroughNeighbour(step)) return false;
  bool areaDone = false;
  if (!placeUnanchored(step, &areaDone)) return false;
  if (!areaDone) step->view(step->n)->area = step->stepGain;
  resetViewOrder(rec);
  if (step->overlap <= overlapLimit) return true;

  *added = 0;
  step->journal->dropNewViews();
  int32_t x = 0, y = 0;
  AlgImage* canvas = drawMosaic(rec, rec->nViews, &x, &y);
  if (canvas == nullptr) return false;
  step->journal->setMosaic(canvas);
  rec->mosaicX = x;
  rec->mosaicY = y;
  return true;
}

}  // namespace

int32_t enrollView(FtrRecord* sample, TemplateRecord* rec, int32_t quality, int32_t* added,
                   int32_t* overlapPercent, int32_t overlapLimit) {
  *added = 1;
  if (rec->nViews >= kMaxTemplateViews) {
    // A full template takes nothing more.
    *added = 0;
    return ALG_OK;
  }
  sample->quality = quality;
  // A record that feature extraction never filled has no image.
  if (sample->nKeypoints < kMinEnrolKeypoints || sample->image == nullptr) {
    *added = 0;
    return ALG_OK;
  }
  StepJournal journal(rec);
  const auto n = static_cast<int32_t>(rec->nViews);
  bool done = false;
  AlgImage* mask = nullptr;
  AlgImage* trial = nullptr;
  if (n == 0) {
    done = addFirstView(rec, sample, &journal);
  } else {
    mask = newFootprintMask(1);
    trial = newFootprintMask(1);
    FtrRecord* view = mask != nullptr && trial != nullptr
                          ? newViewRecord(sample, static_cast<int32_t>(rec->nLinks), n)
                          : nullptr;
    if (view != nullptr) {
      rec->views[n] = view;
      rec->nViews = static_cast<uint32_t>(n) + 1;
      Step step{rec, &journal, n, mask, trial, overlapPercent};
      done = linkAndPlace(&step, overlapLimit, added);
    }
  }
  if (mask != nullptr) releaseImage(mask);
  if (trial != nullptr) releaseImage(trial);
  if (!done) {
    journal.rollback();
    *added = 0;
    *overlapPercent = 0;
    return ALG_NO_MEMORY;
  }
  journal.commit();
  return ALG_OK;
}

int32_t dropLastView(TemplateRecord* rec) {
  const uint32_t v = rec->nViews - 1;
  const auto base = static_cast<uint32_t>(rec->views[v]->linkBase);
  for (uint32_t l = base; l < rec->nLinks; ++l) {
    releaseImageRef(&rec->links[l]->transform);
    alg_free(rec->links[l]);
    rec->links[l] = nullptr;
  }
  if (base < rec->nLinks) rec->nLinks = base;
  freeFtrRecord(&rec->views[v]);
  rec->nViews = v;
  return rebuildMosaic(rec);
}
