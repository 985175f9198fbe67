#include "learn/learn_template.h"

#include <cstdint>

#include "core/alg_memory.h"
#include "enrol/link_maintenance.h"
#include "enrol/local_transform.h"
#include "enrol/mosaic.h"
#include "enrol/view_links.h"
#include "learn/view_backup.h"
#include "match/view_order.h"
#include "quality/image_quality.h"

namespace {

// A probe outside the mosaic joins a non-full template when it adds more
// than this many pixels to every view it is linked through.
constexpr int32_t kInsertGainFloor = 500;
// Full template: the probe's quality must exceed 7/10 of the matched view's.
constexpr int32_t kQualityGateProbe = 10;
constexpr int32_t kQualityGateView = 7;
// Full template: mosaic gain above which a learned view is recycled.
constexpr int32_t kRecycleGainFloor = 640;
// Full template: a refresh needs a foreground share above this (percent)
// and less new area outside the view than the limit for its kind.
constexpr int32_t kRefreshShareFloor = 80;
constexpr int32_t kRefreshEnrolledAreaLimit = 1280;
constexpr int32_t kRefreshLearnedAreaLimit = 3200;

constexpr int32_t kFrameMaskValue = 1;
constexpr int32_t kTransformBytes = kTransformValues * 4;

// The probe frame mask and a fully covered 80 × 80 trial canvas, for the
// probe's area outside a view.
struct FrameScratch {
  AlgImage* mask = nullptr;
  AlgImage* covered = nullptr;
  FrameScratch() = default;
  FrameScratch(const FrameScratch&) = delete;
  FrameScratch& operator=(const FrameScratch&) = delete;
  ~FrameScratch() {
    releaseImageRef(&mask);
    releaseImageRef(&covered);
  }
  bool obtain() {
    mask = newFootprintMask(kFrameMaskValue);
    covered = newFootprintMask(kFrameMaskValue);
    return mask != nullptr && covered != nullptr;
  }
  // The pixels of the probe frame, mapped by t, outside the 80 × 80 view.
  bool areaOutside(const AlgImage* t, int32_t* area) const {
    int32_t x = 0;
    int32_t y = 0;
    *area = 0;
    return pasteViewMask(mask, covered, t, &x, &y, area) != nullptr;
  }
};

// A new view with its links, obtained completely before the template
// changes; released unless committed.
struct PreparedView {
  FtrRecord* record = nullptr;
  ViewLink* links[kMaxTemplateViews] = {};
  int32_t nLinks = 0;
  PreparedView() = default;
  PreparedView(const PreparedView&) = delete;
  PreparedView& operator=(const PreparedView&) = delete;
  ~PreparedView() {
    freeFtrRecord(&record);
    for (int32_t u = 0; u < nLinks; ++u) {
      if (links[u] == nullptr) continue;
      releaseImageRef(&links[u]->transform);
      alg_free(links[u]);
    }
  }
};

// Probe-to-view transforms, for the views that have one.
struct ProbeTransforms {
  LocalTransform t[kMaxTemplateViews];
  bool known[kMaxTemplateViews] = {};
};

// Copies the probe into a new record and makes one link per existing view:
// {tag, copy of t[u]} where a transform is known, else a placeholder.
bool prepareView(const FtrRecord* probe, const TemplateRecord* rec, ProbeTransforms* transforms, uint32_t tag,
                 PreparedView* out) {
  if (rec->nLinks + rec->nViews > kMaxTemplateLinks) return false;
  out->record = newFtrRecord();
  if (out->record == nullptr) return false;
  if (!copyFtrRecord(probe, out->record)) return false;
  for (uint32_t u = 0; u < rec->nViews; ++u) {
    auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
    if (link == nullptr) return false;
    link->tag = 0;
    link->transform = nullptr;
    out->links[out->nLinks++] = link;
    if (!transforms->known[u]) continue;
    link->transform = createImage(3, 3, 4);
    if (link->transform == nullptr) return false;
    alg_memcpy(link->transform->data, transforms->t[u].get()->data, kTransformBytes);
    link->tag = tag;
  }
  return true;
}

// Appends the prepared view to rec as its newest view.
void commitView(PreparedView* prepared, TemplateRecord* rec, int32_t inMosaic, int32_t area, int32_t quality,
                int32_t matchCount) {
  FtrRecord* view = prepared->record;
  const auto index = static_cast<int32_t>(rec->nViews);
  view->inMosaic = inMosaic;
  view->linkBase = static_cast<int32_t>(rec->nLinks);
  view->reserved[0] = view->reserved[1] = 0;
  view->quality = quality;
  view->learnState = 1;
  view->area = area;
  view->ageRank = index;
  view->refreshCount = 0;
  view->matchCount = matchCount;
  view->spare = 0;
  for (int32_t u = 0; u < prepared->nLinks; ++u) {
    rec->links[rec->nLinks++] = prepared->links[u];
    prepared->links[u] = nullptr;
  }
  rec->views[index] = view;
  rec->info.viewOrder[index] = index;
  rec->nViews += 1;
  rec->info.insertTotal += 1;
  prepared->record = nullptr;
}

// The template's mosaic becomes *pasted (taken; *pasted set to null).
void replaceMosaic(TemplateRecord* rec, AlgImage** pasted) {
  releaseImageRef(&rec->mosaic);
  rec->mosaic = *pasted;
  *pasted = nullptr;
}

void creditMatch(TemplateRecord* rec, int32_t w) {
  rec->info.learnCount += 1;
  rec->views[w]->matchCount += 1;
}

// Copies the probe's keypoints into view v.
void takeKeypoints(const FtrRecord* probe, FtrRecord* view) {
  view->nKeypoints = probe->nKeypoints;
  alg_memcpy(view->points, probe->points, sizeof(view->points));
  view->flag0Count = probe->flag0Count;
}

// Whether a probe matched on w can be placed in the mosaic: w is in the
// mosaic, there is a mosaic, and w is the reference view or its link with
// the reference view has a transform.
bool probeToReference(const TemplateRecord* rec, int32_t w) {
  const int32_t r = rec->refView;
  if (rec->views[w]->inMosaic == 0 || rec->mosaic == nullptr || r < 0 || r >= static_cast<int32_t>(rec->nViews)) {
    return false;
  }
  if (w == r) return true;
  return (w > r ? linkTransform(rec, w, r) : linkTransform(rec, r, w)) != nullptr;
}

// relateToReference with its memory failure told apart from "not placed":
// false only when memory ran out; *pasted is then null and nothing changed.
bool relate(const FrameScratch& scratch, const AlgImage* T, int32_t w, TemplateRecord* rec, AlgImage* Tref,
            AlgImage** pasted, int32_t* gain) {
  *pasted = nullptr;
  *gain = 0;
  if (!probeToReference(rec, w)) return true;
  int32_t x = 0;
  int32_t y = 0;
  *gain = relateToReference(scratch.mask, T, w, &x, &y, Tref, pasted, rec);
  return *pasted != nullptr;
}

enum class Outcome { kDone, kNoMemory };

// Non-full template, matched view outside the mosaic.
Outcome learnOutside(const FrameScratch& scratch, const FtrRecord* probe, uint32_t hint, LocalTransform* T,
                     int32_t w, int32_t q, TemplateRecord* rec, int32_t* update) {
  const auto nViews = static_cast<int32_t>(rec->nViews);
  ProbeTransforms transforms;
  transforms.t[w].set(T->get());
  transforms.known[w] = true;
  for (int32_t u = 0; u < nViews; ++u) {
    if (u < w) {
      AlgImage* link = linkTransform(rec, w, u);
      if (link == nullptr) continue;
      multiplyTransform(link, T->get(), transforms.t[u].get());
    } else if (u > w) {
      AlgImage* link = linkTransform(rec, u, w);
      if (link == nullptr) continue;
      LocalTransform inverse;
      invertTransform(link, inverse.get());
      multiplyTransform(inverse.get(), T->get(), transforms.t[u].get());
    } else {
      continue;
    }
    transforms.known[u] = true;
  }
  int32_t gainMin = INT32_MAX;
  for (int32_t u = 0; u < nViews; ++u) {
    if (!transforms.known[u]) continue;
    int32_t area = 0;
    if (!scratch.areaOutside(transforms.t[u].get(), &area)) return Outcome::kNoMemory;
    if (area < gainMin) gainMin = area;
  }
  if (gainMin <= kInsertGainFloor) {
    creditMatch(rec, w);
    return Outcome::kDone;
  }
  PreparedView prepared;
  if (!prepareView(probe, rec, &transforms, hint, &prepared)) return Outcome::kNoMemory;
  creditMatch(rec, w);
  commitView(&prepared, rec, 0, gainMin, q, rec->views[w]->matchCount);
  *update = kLearnInserted;
  return Outcome::kDone;
}

// Non-full template, matched view in the mosaic: the probe always joins,
// linked to the reference view.
Outcome learnInMosaic(const FrameScratch& scratch, const FtrRecord* probe, uint32_t hint, LocalTransform* T,
                      int32_t w, int32_t q, TemplateRecord* rec, int32_t* update) {
  const int32_t r = rec->refView;
  ProbeTransforms transforms;
  transforms.known[r] = true;
  PreparedView prepared;
  // The transform into r is written by relate; the link is prepared with a
  // placeholder value and filled after the paste.
  if (!prepareView(probe, rec, &transforms, hint, &prepared)) return Outcome::kNoMemory;
  AlgImage* pasted = nullptr;
  int32_t gain = 0;
  LocalTransform Tref;
  if (!relate(scratch, T->get(), w, rec, Tref.get(), &pasted, &gain)) return Outcome::kNoMemory;
  alg_memcpy(prepared.links[r]->transform->data, Tref.get()->data, kTransformBytes);
  creditMatch(rec, w);
  commitView(&prepared, rec, 1, gain, q, rec->views[w]->matchCount);
  replaceMosaic(rec, &pasted);
  *update = kLearnInserted;
  return Outcome::kDone;
}

// The learned view in the mosaic with the smallest area (first on ties), or
// -1.
int32_t recycleVictim(const TemplateRecord* rec) {
  int32_t victim = -1;
  for (uint32_t v = 0; v < rec->nViews; ++v) {
    const FtrRecord* view = rec->views[v];
    if (view->inMosaic != 1 || view->learnState == 0) continue;
    if (victim < 0 || view->area < rec->views[victim]->area) victim = static_cast<int32_t>(v);
  }
  return victim;
}

// The link between views a and b (either order), or null.
ViewLink* linkBetween(const TemplateRecord* rec, int32_t a, int32_t b) {
  return a > b ? viewLink(rec, a, b) : viewLink(rec, b, a);
}

// Recycles the victim r with the probe matched on w. Links of r that the
// relink cannot re-express through w (w's link toward that view is a
// placeholder) would keep a transform of r's previous content, which no
// longer describes r: they become placeholders.
void recycle(const FtrRecord* probe, int32_t w, int32_t r, int32_t gain, const AlgImage* T, TemplateRecord* rec) {
  bool stale[kMaxTemplateViews] = {};
  const auto nViews = static_cast<int32_t>(rec->nViews);
  for (int32_t u = 0; u < nViews; ++u) {
    if (u == r || u == w) continue;
    const ViewLink* target = linkBetween(rec, r, u);
    const ViewLink* source = linkBetween(rec, w, u);
    stale[u] = target != nullptr && target->transform != nullptr && (source == nullptr || source->transform == nullptr);
  }
  takeKeypoints(probe, rec->views[r]);
  relinkViews(w, r, gain, T, probe->image, rec);
  for (int32_t u = 0; u < nViews; ++u) {
    if (!stale[u]) continue;
    ViewLink* link = linkBetween(rec, r, u);
    releaseImageRef(&link->transform);
    link->tag = 0;
  }
}

// Full template.
Outcome learnFull(const FrameScratch& scratch, const FtrRecord* probe, LocalTransform* T, int32_t w, int32_t q,
                  int32_t share, TemplateRecord* rec, int32_t* update) {
  FtrRecord* view = rec->views[w];
  if (kQualityGateProbe * q <= kQualityGateView * view->quality) {
    creditMatch(rec, w);
    return Outcome::kDone;
  }
  // Everything the refresh might need, before anything changes.
  int32_t areaOutside = 0;
  if (!scratch.areaOutside(T->get(), &areaOutside)) return Outcome::kNoMemory;
  ViewBackup backup;
  if (!backup.reserve(rec, w)) return Outcome::kNoMemory;
  backup.save(rec);

  int32_t gain = 0;
  AlgImage* pasted = nullptr;
  LocalTransform Tref;
  const bool smallMosaic = rec->mosaic != nullptr && rec->mosaic->width * 8 < kMosaicMaxWidth &&
                           rec->mosaic->height < kMosaicMaxHeight;
  if (smallMosaic && !relate(scratch, T->get(), w, rec, Tref.get(), &pasted, &gain)) {
    return Outcome::kNoMemory;
  }
  creditMatch(rec, w);
  // The pasted mosaic replaces the template's when it grew, unless a
  // refresh follows, whose rebuild redraws the mosaic anyway.
  const bool grew = view->inMosaic == 1 && gain > 0;
  if (gain > kRecycleGainFloor && view->learnState != 0) {
    if (grew) replaceMosaic(rec, &pasted);
    releaseImageRef(&pasted);
    const int32_t victim = recycleVictim(rec);
    if (victim >= 0 && gain > rec->views[victim]->area) {
      recycle(probe, w, victim, gain, T->get(), rec);
      *update = kLearnRecycled;
    }
    return Outcome::kDone;
  }
  const int32_t limit = view->learnState == 0 ? kRefreshEnrolledAreaLimit : kRefreshLearnedAreaLimit;
  if (share <= kRefreshShareFloor || areaOutside >= limit) {
    if (grew) replaceMosaic(rec, &pasted);
    releaseImageRef(&pasted);
    return Outcome::kDone;
  }
  releaseImageRef(&pasted);
  takeKeypoints(probe, view);
  relinkReplacedView(w, areaOutside, T->get(), probe->image, rec);
  view->quality = q;
  if (rebuildMosaic(rec) != ALG_OK) {
    backup.restore(rec);
    return Outcome::kNoMemory;
  }
  *update = kLearnRefreshed;
  return Outcome::kDone;
}

}  // namespace

void learnTemplate(const AlgImage* image, const FtrRecord* probe, const MatchInfo* matchInfo, TemplateRecord* rec,
                   int32_t* update, int32_t whichPatch) {
  if (*update == kLearnNoMemory) return;
  const int32_t w = whichPatch;
  LocalTransform T(matchInfo->transform);
  int32_t q = 0;
  int32_t share = 0;
  FrameScratch scratch;
  if (!computeQuality(image, &q, &share) || !scratch.obtain()) {
    *update = kLearnNoMemory;
    return;
  }
  *update = kLearnCounted;
  const auto hint = static_cast<uint32_t>(matchInfo->hint < 0 ? 0 : matchInfo->hint);
  Outcome outcome;
  if (rec->nViews >= kMaxTemplateViews) {
    outcome = learnFull(scratch, probe, &T, w, q, share, rec, update);
  } else if (probeToReference(rec, w)) {
    outcome = learnInMosaic(scratch, probe, hint, &T, w, q, rec, update);
  } else {
    outcome = learnOutside(scratch, probe, hint, &T, w, q, rec, update);
  }
  if (outcome == Outcome::kNoMemory) {
    *update = kLearnNoMemory;
    return;
  }
  updateViewOrder(rec);
}
