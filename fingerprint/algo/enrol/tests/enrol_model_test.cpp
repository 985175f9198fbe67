// RegisterStep compared step by step with a model written from the
// definition of an enrolment step, on synthetic touch sequences: the grading
// gates, the linking, the placement through an anchored neighbour or the
// first anchoring of the mosaic, the area path, the anchoring path with its
// chain walk, the overlap, the drop of a near-duplicate view, the mosaic
// redrawn after it, and the session's counters. Matching, the affine fit,
// the similarity, the transform products, the grading measures and the
// pastes (checked against their own model) are the library's.
//
// The model follows two decisions of the library: a reference change while
// the mosaic holds one square starts a fresh square at origin (0, 0), and a
// reference view flagged outside the mosaic is never placed through itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alg_api.h"
#include "core/alg_image.h"
#include "features/ftr_record.h"
#include "match/descriptor_match.h"
#include "match/overlap_similarity.h"
#include "match/triplet_affine.h"
#include "mosaic_model.h"
#include "quality/image_quality.h"
#include "quality/valid_area.h"
#include "template/template_record.h"
#include "testing/heap_checked_test.h"
#include "testing/synthetic_enrolment.h"

namespace {

using enrol_model::Grid;
using Values = std::array<int32_t, 9>;

// Library transform operations on plain values.
Values product(Values a, Values b) {
  Values c{};
  // The initialisers describe a 3 by 3 image of 4-byte values: 12 bytes a row, 36 in all. The
  // arguments are taken by value so that the images can point at writable copies.
  AlgImage ai{3, 3, 12, 36, 4, a.data()}, bi{3, 3, 12, 36, 4, b.data()}, ci{3, 3, 12, 36, 4, c.data()};
  multiplyTransform(&ai, &bi, &ci);
  return c;
}
Values inverse(Values t) {
  Values r{};
  AlgImage ti{3, 3, 12, 36, 4, t.data()}, ri{3, 3, 12, 36, 4, r.data()};
  invertTransform(&ti, &ri);
  return r;
}

// Model of one link from a newer view to an older one. The tag is the inlier count of the direct
// fit; hasTransform stands for a non-null transform. Placement can give a link a transform while
// its tag stays 0, so the two fields are compared separately.
struct Link {
  uint32_t tag = 0;
  bool hasTransform = false;
  Values t{};
};

// Model of one view. features.image points at the member image, whose data points at pixels, so a
// View must not move once filled; the model therefore holds views through unique_ptr.
struct View {
  FtrRecord features{};  // keypoints; image points at `image`
  std::vector<uint8_t> pixels;
  AlgImage image{};
  int32_t linkBase = 0;
  int32_t inMosaic = 0;
  int32_t area = 0;
  int32_t quality = 0;
  int32_t ageRank = 0;
};

// The expected template, with links in one flat list ordered by newer view and then older view. A
// step appends to views and links together, and a drop cuts both back together.
struct Model {
  std::vector<std::unique_ptr<View>> views;
  std::vector<Link> links;
  int32_t refView = 0, mosaicX = 0, mosaicY = 0, mosaicState = 0;
  Grid mosaic;
  std::array<int32_t, kMaxTemplateViews> viewOrder{};
  int32_t steps = 0, progress = 0;
  int32_t drops = 0;  // views taken out again for their overlap

  // Needs v newer than u. The first view takes one empty link and view v then takes v links, so
  // link(3, 1) is entry 4 + 1 = 5. A transform found here maps v's pixels to u's.
  Link& link(int32_t v, int32_t u) { return links[static_cast<size_t>(views[v]->linkBase + u)]; }
  int32_t similarity(int32_t a, int32_t b, Values t) {
    AlgImage ti{3, 3, 12, 36, 4, t.data()};
    return overlapSimilarity(&views[a]->image, &views[b]->image, &ti);
  }
  void resetViewOrder() {
    for (int32_t i = 0; i < static_cast<int32_t>(kMaxTemplateViews); ++i) viewOrder[i] = i < static_cast<int32_t>(views.size()) ? i : -1;
  }
  // A canvas packs eight pixels to a byte, so 10 bytes by 80 rows hold one view of 6400 pixels; a
  // footprint spends one byte on each pixel.
  static Grid square() { return {10, 80, std::vector<uint8_t>(800, 0xFF)}; }
  static Grid footprint(uint8_t value) { return {80, 80, std::vector<uint8_t>(6400, value)}; }
  // Pastes the footprint of 1s into the mosaic; returns the gain.
  int32_t paste(const Values& t) {
    const enrol_model::Outcome o = enrol_model::shiftedModel(footprint(1), mosaic, t.data(), mosaicX, mosaicY);
    mosaic = o.canvas;
    mosaicX = o.originX;
    mosaicY = o.originY;
    return o.gain;
  }
  // Counts what one view's square adds to another's under t. It works on a local grid, so the
  // mosaic and its origin stay as they are.
  static int32_t trialGain(const Values& t) {
    Grid trial = footprint(1);
    return enrol_model::trialModel(footprint(1), trial, t.data(), 0, 0).gain;
  }
  void rebuild() {
    // The canvas starts as the reference view's own square, which is why the loop skips that view.
    Grid canvas = square();
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(views.size()); ++i) {
      if (i == refView) continue;
      const Link& l = i < refView ? link(refView, i) : link(i, refView);
      if (!l.hasTransform) continue;
      // The link is held by the newer of the two views. For a view older than the reference it
      // maps reference to view, so it is inverted to map into the mosaic.
      const Values t = i < refView ? inverse(l.t) : l.t;
      const enrol_model::Outcome o = enrol_model::shiftedModel(footprint(255), canvas, t.data(), x, y);
      canvas = o.canvas;
      x = o.originX;
      y = o.originY;
    }
    mosaic = canvas;
    mosaicX = x;
    mosaicY = y;
  }

  void enrol(const FtrRecord& sample, int32_t quality, int32_t* added, int32_t* overlapPercent, int32_t limit);
  int32_t step(const FtrRecord& sample, const FpImage& enhanced, const uint8_t* diffMap, RegStepInfo* info,
               int32_t* added, int32_t* overlapPercent, int32_t minSteps, int32_t limit);
};

void Model::enrol(const FtrRecord& sample, int32_t quality, int32_t* added, int32_t* overlapPercent,
                  int32_t limit) {
  *added = 1;
  const auto n = static_cast<int32_t>(views.size());
  if (n == static_cast<int32_t>(kMaxTemplateViews)) {
    *added = 0;
    return;
  }
  // Five inliers are needed for a link, so a sample with fewer than five keypoints could not be
  // linked and is refused before anything is appended.
  if (sample.nKeypoints < 5) {
    *added = 0;
    return;
  }
  auto view = std::make_unique<View>();
  view->features = sample;
  view->pixels.assign(static_cast<const uint8_t*>(sample.image->data),
                      static_cast<const uint8_t*>(sample.image->data) + sample.image->size);
  view->image = *sample.image;
  view->image.data = view->pixels.data();
  view->features.image = &view->image;
  view->linkBase = n == 0 ? 0 : static_cast<int32_t>(links.size());
  // The area starts as the whole square and keeps that value when the view finds no link at all.
  view->area = 6400;
  view->quality = quality;
  view->ageRank = n;
  view->inMosaic = sample.inMosaic;
  views.push_back(std::move(view));
  if (n == 0) {
    // The first view has no older one to link to, but still takes an empty entry. With n views the
    // list therefore holds 1 + n(n-1)/2 links.
    links.push_back({});
    refView = mosaicX = mosaicY = mosaicState = 0;
    mosaic = square();
    resetViewOrder();
    return;
  }

  // Linking.
  std::vector<int32_t> L;
  for (int32_t u = 0; u < n; ++u) {
    int32_t match[kMaxKeypoints];
    // match is indexed by the older view's keypoints and holds indices into the new view's,
    // negative where there is no partner. The pairs gathered below run from new to older, which
    // fixes the direction of the fitted transform.
    matchDescriptorsReg(&views[u]->features, &views[n]->features, 15, match);
    int32_t fresh[kMaxKeypoints][2], older[kMaxKeypoints][2];
    int32_t pairs = 0;
    for (int32_t i = 0; i < views[u]->features.nKeypoints; ++i) {
      if (match[i] < 0) continue;
      fresh[pairs][0] = views[n]->features.points[match[i]].x;
      fresh[pairs][1] = views[n]->features.points[match[i]].y;
      older[pairs][0] = views[u]->features.points[i].x;
      older[pairs][1] = views[u]->features.points[i].y;
      ++pairs;
    }
    Link l;
    if (pairs >= 5) {
      Values t{};
      AlgImage ti{3, 3, 12, 36, 4, t.data()};
      AlgImage* mask = createImage(pairs, 1, 1);
      std::memset(mask->data, 0, static_cast<size_t>(pairs));
      int32_t residual = 0;
      estimateAffineReg(fresh, older, pairs, &ti, mask, &residual);
      uint32_t inliers = 0;
      // The mask holds one byte per pair, and its sum is used as the inlier count that becomes the
      // link's tag.
      for (int32_t i = 0; i < pairs; ++i) inliers += static_cast<const uint8_t*>(mask->data)[i];
      releaseImage(mask);
      if (inliers >= 5) {
        l = {inliers, true, t};
        L.push_back(u);
      }
    }
    // An empty link is stored too, because linkBase + u addresses the entry by position.
    links.push_back(l);
  }
  if (L.empty()) {
    resetViewOrder();
    return;
  }

  int32_t stepGain = 0, overlap = 0;
  auto measure = [&](int32_t g) {
    // For a gain of 2370 pixels this is 100 - 237000 / 6401 = 100 - 37 = 63. A gain of 0 gives
    // 100, and a full square of 6400 gives 1, so 0 means that no overlap was measured.
    overlap = 100 - (g * 100) / 6401;
    *overlapPercent = overlap;
  };
  auto bestOf = [&](const std::vector<int32_t>& set) {
    int32_t best = set[0];
    for (int32_t u : set) {
      // The comparison is strict, so among equal tags the oldest view wins.
      if (link(n, u).tag > link(n, best).tag) best = u;
    }
    return best;
  };

  // Placement through an anchored neighbour.
  std::vector<int32_t> R;
  for (int32_t u : L) {
    if (views[u]->inMosaic > 0) R.push_back(u);
  }
  if (!R.empty()) {
    const int32_t b = bestOf(R);
    Values C = link(n, b).t;
    // Products apply the right factor first: new view to b, then b to the reference. If b is the
    // reference, the direct link already is C.
    if (b > refView) C = product(link(b, refView).t, link(n, b).t);
    if (b < refView) C = product(inverse(link(refView, b).t), link(n, b).t);
    const int32_t s = similarity(n, b, link(n, b).t);
    const uint32_t tag = link(n, b).tag;
    // Five inliers are accepted only with a much higher similarity: at 150 a tag of 6 passes and a
    // tag of 5 fails, while at 207 both pass.
    if (s >= 136 && (tag >= 6 || (tag == 5 && s >= 207))) {
      // The link's tag is left alone. If the reference had a direct fit of its own, the composed
      // transform replaces it, and the overlap trial below then uses the composed one.
      link(n, refView).t = C;
      link(n, refView).hasTransform = true;
      views[n]->inMosaic = 1;
      stepGain = paste(C);
      for (int32_t u : R) {
        // The first strongly linked neighbour in view order is measured, not the best one; without
        // a tag of 9 or more the overlap stays unmeasured here.
        if (link(n, u).tag >= 9) {
          measure(trialGain(link(n, u).t));
          break;
        }
      }
    } else {
      // The refused neighbour loses its link. When it is the reference view, the new view has no
      // transform to the mosaic and falls through to the area path.
      link(n, b) = {};
    }
  } else if (mosaicState == 0) {
    const int32_t b = bestOf(L);
    if (link(n, b).tag >= 6) {
      // The reference moves and the canvas restarts even if the similarity test below fails. In
      // that case mosaicState stays 0 and a later step can choose another reference.
      refView = b;
      mosaic = square();
      mosaicX = mosaicY = 0;
      if (similarity(n, b, link(n, b).t) >= 136) {
        views[n]->inMosaic = 1;
        views[b]->inMosaic = 1;
        mosaicState = 1;
        stepGain = paste(link(n, b).t);
        // Overlap counts as a repeated touch only against the view enrolled just before this one.
        if (b == n - 1) measure(stepGain);
      }
    }
  }

  // Unanchored neighbours.
  std::vector<int32_t> U;
  // This set is built after the placement above, so a neighbour that has just been anchored is no
  // longer in it.
  for (int32_t u : L) {
    if (views[u]->inMosaic == 0) U.push_back(u);
  }
  bool areaPath = false;
  if (!U.empty()) {
    if (mosaicState == 0 || !link(n, refView).hasTransform) {
      // The smallest gain is kept, so the area tells how much the view adds beyond the neighbour
      // that covers it best. If none passes the similarity test it remains 6400.
      int32_t best = 6400;
      for (int32_t u : U) {
        if (similarity(n, u, link(n, u).t) < 136) continue;
        const int32_t g = trialGain(link(n, u).t);
        best = std::min(best, g);
        if (u == n - 1) measure(g);
      }
      views[n]->area = best;
      areaPath = true;
    } else {
      const Values C = link(n, refView).t;
      auto storeReference = [&](int32_t v, const Values& toReference) {
        Link& l = v > refView ? link(v, refView) : link(refView, v);
        l.t = v > refView ? toReference : inverse(toReference);
        l.hasTransform = true;
      };
      for (int32_t u : U) {
        if (u == refView) continue;
        // M takes neighbour u to the new view through the inverted link, and from there to the
        // reference through C.
        const Values M = product(C, inverse(link(n, u).t));
        if (similarity(n, u, link(n, u).t) < 130) continue;
        views[u]->inMosaic = 1;
        storeReference(u, M);
        // Each placed neighbour overwrites the gain, so the area stored at the end comes from the
        // last one pasted here. Pastes made by the chain walk below do not count.
        stepGain = paste(M);
        if (u == n - 1 && link(n, u).tag >= 6) measure(trialGain(link(n, u).t));
        // P lists the views placed through u in falling order, starting with u. A candidate m is
        // older than all of them, so link(p, m) is a valid lookup.
        std::vector<int32_t> P{u};
        for (int32_t m = u - 1; m >= 0; --m) {
          if (views[m]->inMosaic > 0 || m == refView) continue;
          // The latest member of the chain is tried first; a member without a link, without a path
          // back to u or with too low a similarity passes the turn to an earlier one.
          for (int32_t k0 = static_cast<int32_t>(P.size()) - 1; k0 >= 0; --k0) {
            const int32_t p = P[static_cast<size_t>(k0)];
            if (!link(p, m).hasTransform) continue;
            Values A = link(p, m).t;
            bool walked = true;
            for (int32_t k = k0; k > 0;) {
              int32_t j = k - 1;
              while (j >= 0 && !link(P[static_cast<size_t>(j)], P[static_cast<size_t>(k)]).hasTransform) --j;
              if (j < 0) {
                walked = false;
                break;
              }
              // With P = {7, 4} and m = 2 linked to 4, A starts as 4 to 2 and becomes 7 to 2 after
              // this product. Its inverse followed by M then takes view 2 to the reference.
              A = product(A, link(P[static_cast<size_t>(j)], P[static_cast<size_t>(k)]).t);
              k = j;
            }
            if (!walked || similarity(p, m, link(p, m).t) < 136) continue;
            const Values D = product(M, inverse(A));
            views[m]->inMosaic = 1;
            storeReference(m, D);
            paste(D);
            // Once placed, m can carry still older views that have no link to u.
            P.push_back(m);
            break;
          }
        }
      }
    }
  }
  // The area is 0 when nothing was pasted, as when the anchored neighbour was refused and no
  // unanchored one remains.
  if (!areaPath) views[n]->area = stepGain;
  resetViewOrder();

  // The limit itself is allowed: with 90, an overlap of 90 stays and 91 is dropped.
  if (overlap > limit) {
    *added = 0;
    ++drops;
    links.resize(static_cast<size_t>(views[n]->linkBase));
    views.pop_back();
    // The canvas still shows the dropped view, so it is redrawn from the links that remain. The
    // reference, the state and the older views' flags keep what the step gave them; the reference
    // is an older view and so still exists.
    rebuild();
  }
}

int32_t Model::step(const FtrRecord& sample, const FpImage& enhanced, const uint8_t* diffMap, RegStepInfo* info,
                    int32_t* added, int32_t* overlapPercent, int32_t minSteps, int32_t limit) {
  *added = 0;
  *overlapPercent = 0;
  std::vector<uint8_t> pixels(enhanced.data, enhanced.data + 6400);
  std::vector<uint8_t> map(diffMap, diffMap + 6400);
  AlgImage capture{80, 80, 80, 6400, 1, pixels.data()};
  AlgImage mapImage{80, 80, 80, 6400, 1, map.data()};
  int32_t quality = 0, share = 0, area = 0;
  computeQuality(&capture, &quality, &share);
  computeValidArea(&mapImage, &area);
  info->quality = quality;
  info->area = area;
  // Coverage is tested before quality and quality before the step count, and info is filled before
  // all three, so a refused capture still reports its grades.
  if (static_cast<uint32_t>(area) <= 80) return ALG_LOW_COVER;
  if (quality <= 65) return ALG_LOW_QUALITY;
  if (steps >= 20) return ALG_ENROLL_FULL;
  enrol(sample, quality, added, overlapPercent, limit);
  if (*added == 1 || steps < minSteps) {
    ++steps;
    // The integer division 99 / 20 gives 4, so progress is five points a step and reaches 100 at
    // step 20.
    progress = std::min(100, (99 / 20) * steps + steps);
    return ALG_OK;
  }
  return ALG_SAMPLE_REJECTED;
}

// The library's template against the model, field by field.
void expectSame(const TemplateRecord* rec, Model& model) {
  // The counts are fatal checks because the loops below index both sides with them. A fatal
  // failure leaves only this helper, so the caller has to ask HasFatalFailure.
  ASSERT_EQ(rec->nViews, model.views.size());
  ASSERT_EQ(rec->nLinks, model.links.size());
  for (uint32_t l = 0; l < rec->nLinks; ++l) {
    const Link& want = model.links[l];
    EXPECT_EQ(rec->links[l]->tag, want.tag) << "link " << l;
    ASSERT_EQ(rec->links[l]->transform != nullptr, want.hasTransform) << "link " << l;
    if (want.hasTransform) {
      const auto* v = static_cast<const int32_t*>(rec->links[l]->transform->data);
      EXPECT_EQ(Values({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}), want.t) << "link " << l;
    }
  }
  for (uint32_t i = 0; i < rec->nViews; ++i) {
    const View& want = *model.views[i];
    const FtrRecord* got = rec->views[i];
    EXPECT_EQ(got->linkBase, want.linkBase) << "view " << i;
    EXPECT_EQ(got->inMosaic, want.inMosaic) << "view " << i;
    EXPECT_EQ(got->area, want.area) << "view " << i;
    EXPECT_EQ(got->quality, want.quality) << "view " << i;
    EXPECT_EQ(got->ageRank, want.ageRank) << "view " << i;
    EXPECT_EQ(got->nKeypoints, want.features.nKeypoints) << "view " << i;
  }
  EXPECT_EQ(rec->refView, model.refView);
  EXPECT_EQ(rec->mosaicState, model.mosaicState);
  EXPECT_EQ(rec->mosaicX, model.mosaicX);
  EXPECT_EQ(rec->mosaicY, model.mosaicY);
  ASSERT_NE(rec->mosaic, nullptr);
  EXPECT_EQ(rec->mosaic->width, model.mosaic.width);
  EXPECT_EQ(rec->mosaic->height, model.mosaic.height);
  const auto* bytes = static_cast<const uint8_t*>(rec->mosaic->data);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + rec->mosaic->size), model.mosaic.bytes);
  for (int32_t i = 0; i < static_cast<int32_t>(kMaxTemplateViews); ++i) EXPECT_EQ(rec->info.viewOrder[i], model.viewOrder[i]) << i;
}

class EnrolModelTest : public HeapCheckedTest {};

// Several fingers, each enrolled with the usual overlap limit, and with low
// limits and some or all steps counted regardless, so that views are
// dropped again and the mosaic redrawn. (These sequences overlap too much
// for chains of more than one link; the placement test with exact links
// walks them.)
TEST_F(EnrolModelTest, StepsAgreeWithTheModelOnTouchSequences) {
  constexpr int kFingers = 6;
  constexpr int kTouches = 24;
  sim::finger::Dataset dataset(synthetic::datasetOptions(31, kFingers, kTouches - synthetic::kEnrolmentTouches));
  struct Setting {
    int32_t minSteps;
    int32_t limit;
  };
  int dropped = 0, placed = 0;
  // A minimum of 20 covers every step that gets past the full-session gate, so the last setting
  // counts dropped samples as well.
  for (const Setting setting : {Setting{0, 90}, Setting{4, 55}, Setting{20, 35}}) {
    for (int f = 0; f < kFingers; ++f) {
      RegSession* session = CreateRegSession();
      ASSERT_NE(session, nullptr);
      Model model;
      for (int t = 0; t < kTouches; ++t) {
        SCOPED_TRACE(testing::Message() << "limit " << setting.limit << ", finger " << f << ", touch " << t);
        synthetic::Capture capture = synthetic::renderCapture(dataset, f, synthetic::enrolmentTouch(dataset, f, t));
        FpImage image = capture.image();
        ASSERT_EQ(ComputeRegFtr(&image, session), ALG_OK);
        // RegisterStep frees the session's sample, so the record and its pixels are copied first
        // for the model to read afterwards.
        const FtrRecord sample = **session->ftr;
        std::vector<uint8_t> samplePixels;
        AlgImage sampleImage{};
        if (sample.image != nullptr) {
          samplePixels.assign(static_cast<const uint8_t*>(sample.image->data),
                              static_cast<const uint8_t*>(sample.image->data) + sample.image->size);
          sampleImage = *sample.image;
          sampleImage.data = samplePixels.data();
        }
        FtrRecord copy = sample;
        copy.image = sample.image != nullptr ? &sampleImage : nullptr;

        RegStepInfo info{}, wantInfo{};
        // Starting from -1 shows that both sides really write these outputs, zeros included.
        int32_t added = -1, overlap = -1, wantAdded = -1, wantOverlap = -1;
        const int32_t status = RegisterStep(session, &image, capture.diffMap.data(), &info, &added, &overlap,
                                            setting.minSteps, setting.limit);
        const int32_t want = model.step(copy, image, capture.diffMap.data(), &wantInfo, &wantAdded, &wantOverlap,
                                        setting.minSteps, setting.limit);
        ASSERT_EQ(status, want);
        EXPECT_EQ(added, wantAdded);
        EXPECT_EQ(overlap, wantOverlap);
        EXPECT_EQ(info.quality, wantInfo.quality);
        EXPECT_EQ(info.area, wantInfo.area);
        EXPECT_EQ(session->steps, model.steps);
        EXPECT_EQ(session->progress, model.progress);
        expectSame((*session->tmpl)->record, model);
        if (HasFatalFailure()) break;
        if (status == ALG_ENROLL_FULL) break;
      }
      dropped += model.drops;
      for (const auto& v : model.views) placed += v->inMosaic;
      TemplateHandle* own = nullptr;
      GetRegTemplate(session, &own);
      DestroyRegSession(&session, &own);
      // The session is destroyed before leaving, so that a mismatch found by expectSame is not
      // followed by a leak report.
      if (HasFatalFailure()) return;
    }
  }
  // The sequences reach the drops and the placements.
  EXPECT_GT(dropped, 0);
  EXPECT_GT(placed, 0);
}

}  // namespace
