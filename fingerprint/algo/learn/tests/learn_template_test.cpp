// Template learning on hand-made templates: blank views placed by whole-pixel
// shifts, so that each gain and area is a count of frame pixels.
#include "learn/learn_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "alg_template_api.h"
#include "enrol/mosaic.h"
#include "enrol/tests/template_builder.h"
#include "quality/image_quality.h"
#include "testing/heap_checked_test.h"
#include "testing/synthetic_capture.h"
#include "testing/test_allocator.h"

namespace {

using enrol_test::blankTemplate;
using enrol_test::linkValues;
using enrol_test::setLink;
using enrol_test::shift;
using enrol_test::templateBytes;
using enrol_test::Values;

// Stored as the first field of the probe's MatchInfo and expected back as the tag of the new
// view's link to the matched view. It differs from the 9 that the tests give to links they set by
// hand.
constexpr int32_t kHint = 11;

// The probe as recognition leaves it: features with a packed image, its
// 8-bit capture, and the MatchInfo with T.
struct Probe {
  FtrRecord* record = newFtrRecord();
  MatchInfo info{kHint, createImage(3, 3, 4)};
  // Must stay declared before image, which takes pixels.data() while the members are initialised
  // in order.
  std::vector<uint8_t> pixels = syntheticCapture(3);
  FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
  int32_t quality = 0;
  int32_t share = 0;

  explicit Probe(const Values& t) {
    record->image = createImage(10, 80, 1);
    // A varying pattern, so that comparing all 800 bytes tells the probe's image from that of a
    // blank view.
    for (int32_t i = 0; i < 800; ++i) static_cast<uint8_t*>(record->image->data)[i] = static_cast<uint8_t>(i * 7);
    record->nKeypoints = 40;
    record->flag0Count = 25;
    for (int32_t k = 0; k < 40; ++k) record->points[k].x = static_cast<int16_t>(256 * k);
    std::memcpy(info.transform->data, t.data(), sizeof(t));
    AlgImage* copy = createImage(80, 80, 1);
    std::memcpy(copy->data, pixels.data(), 6400);
    // Measured on the same pixels that learn() passes in, so a test can expect exactly this
    // quality in the view that takes the probe.
    computeQuality(copy, &quality, &share);
    releaseImage(copy);
  }
  ~Probe() {
    freeFtrRecord(&record);
    releaseImageRef(&info.transform);
  }
  // tessalLearn with update 0 on view w; returns the update.
  int32_t learn(TemplateRecord* rec, int32_t w) {
    // Handle and cells live on the stack and own nothing: the template stays with the test, and
    // the record and transform with this Probe, which can therefore learn repeatedly.
    TemplateHandle handle{rec};
    TemplateHandle* templates[] = {&handle};
    FtrRecord* cell = record;
    MatchInfo* infoCell = &info;
    int32_t update = 0;
    EXPECT_EQ(tessalLearn(&image, &cell, &infoCell, templates, 0, w, &update), ALG_OK);
    return update;
  }
};

// The mosaic's own measures, as learning must use them: the probe frame's
// pixels outside a view it is mapped onto by t, and the gain and origin of
// pasting it by t into the square mosaic of one view. A whole-pixel shift
// by dx columns (dx ≥ 1) gives 79 × (dx − 1): the pasted box spans 79 × 79.
int32_t areaOutside(const Values& values) {
  // One mask is the pasted frame, the other the area already covered, so the gain is the part of
  // the frame outside the view. By the formula above, shift 8 gives 79 × 7 = 553 and shift 7 gives
  // 79 × 6 = 474, one on each side of the 500 limit.
  enrol_test::Transform t(values);
  AlgImage* mask = newFootprintMask(1);
  AlgImage* covered = newFootprintMask(1);
  int32_t x = 0, y = 0, gain = 0;
  pasteViewMask(mask, covered, t.get(), &x, &y, &gain);
  releaseImage(mask);
  releaseImage(covered);
  return gain;
}

int32_t squareMosaicGain(const Values& values, int32_t* originX) {
  enrol_test::Transform t(values);
  AlgImage* mask = newFootprintMask(1);
  AlgImage* canvas = newSquareCanvas();
  int32_t y = 0, gain = 0;
  *originX = 0;
  // The paste may hand back another canvas than it was given, so the result replaces the pointer
  // and only that one is released.
  canvas = pasteViewMaskShifted(mask, canvas, t.get(), originX, &y, &gain);
  releaseImage(mask);
  releaseImage(canvas);
  return gain;
}

struct TemplateDeleter {
  // freeTemplate takes the address of a pointer; here that is the deleter's own parameter, so the
  // unique_ptr itself is not written to.
  void operator()(TemplateRecord* rec) const { freeTemplate(&rec); }
};
using TemplatePtr = std::unique_ptr<TemplateRecord, TemplateDeleter>;

class Learning : public HeapCheckedTest {};

// Each row spoils one argument of an otherwise valid call. Status, update and the template's bytes
// are checked after every call, so a refusal that had already counted a match would show up.
TEST_F(Learning, RefusedCallsChangeNothing) {
  TemplatePtr rec(blankTemplate(3));
  Probe probe(shift(3, 0));
  const std::vector<uint8_t> before = templateBytes(rec.get());
  TemplateHandle handle{rec.get()};
  // Reached through index 1, to test a handle that exists but holds no record.
  TemplateHandle empty{nullptr};
  TemplateHandle* templates[] = {&handle, &empty};
  FtrRecord* cell = probe.record;
  FtrRecord* nullRecord = nullptr;
  MatchInfo* infoCell = &probe.info;
  MatchInfo* nullInfo = nullptr;
  MatchInfo noTransform{kHint, nullptr};
  MatchInfo* noTransformCell = &noTransform;
  FpImage wrongSize = probe.image;
  wrongSize.width = 64;
  FpImage noData = probe.image;
  noData.data = nullptr;
  // Has no packed image, as none is created for it. No Probe owns it, so it is freed by hand at
  // the end.
  FtrRecord* imageless = newFtrRecord();
  struct Case {
    const char* name;
    FpImage* image;
    FtrRecord** probe;
    MatchInfo** info;
    TemplateHandle** templates;
    int32_t index, patch, update;
    int32_t status;
  } cases[] = {
      {"image", nullptr, &cell, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"probe", &probe.image, nullptr, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"*probe", &probe.image, &nullRecord, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"matchInfo", &probe.image, &cell, nullptr, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"*matchInfo", &probe.image, &cell, &nullInfo, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"templates", &probe.image, &cell, &infoCell, nullptr, 0, 0, 0, ALG_BAD_PARAM},
      {"nothing proposed", &probe.image, &cell, &infoCell, templates, 0, 0, -1, ALG_NO_UPDATE},
      {"nothing proposed, no transform", &probe.image, &cell, &noTransformCell, templates, 0, 0, -1, ALG_NO_UPDATE},
      {"no transform", &probe.image, &cell, &noTransformCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"negative template index", &probe.image, &cell, &infoCell, templates, -1, 0, 0, ALG_BAD_PARAM},
      {"empty template", &probe.image, &cell, &infoCell, templates, 1, 0, 0, ALG_BAD_PARAM},
      {"negative patch", &probe.image, &cell, &infoCell, templates, 0, -1, 0, ALG_BAD_PARAM},
      {"patch beyond the views", &probe.image, &cell, &infoCell, templates, 0, 3, 0, ALG_BAD_PARAM},
      {"image of the wrong size", &wrongSize, &cell, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"image without data", &noData, &cell, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
      {"probe without binary image", &probe.image, &imageless, &infoCell, templates, 0, 0, 0, ALG_BAD_PARAM},
  };
  for (const Case& c : cases) {
    int32_t update = c.update;
    EXPECT_EQ(tessalLearn(c.image, c.probe, c.info, c.templates, c.index, c.patch, &update), c.status) << c.name;
    EXPECT_EQ(update, c.update) << c.name;
    EXPECT_EQ(templateBytes(rec.get()), before) << c.name;
  }
  int32_t update = 0;
  // Kept out of the table because the loop always passes the address of a real update.
  EXPECT_EQ(tessalLearn(&probe.image, &cell, &infoCell, templates, 0, 0, nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(update, 0);
  freeFtrRecord(&imageless);
}

// Views outside the mosaic: the probe joins when it adds more than 500
// pixels to every view it is linked through.
TEST_F(Learning, OutsideTheMosaicJoinsOnlyWithEnoughNewArea) {
  // With T = shift(8, 0) the probe lies 553 pixels outside w. A link of shift(1, 0) puts it at
  // shift 7 from view 2, only 474 outside, and the insert is refused; a link of shift(-2, 0) puts
  // it at shift 10, 711 outside, and it joins.
  struct Case {
    const char* name;
    int32_t dx;          // T = shift(dx, 0) into view w = 1
    int32_t linkedDx;    // link (2, 1) = shift(linkedDx, 0): probe → view 2 is shift(dx − linkedDx)
    int32_t update;
  } cases[] = {
      {"553 pixels outside w and view 2", 8, 0, 1},
      {"474 pixels outside w", 7, 0, 0},
      {"the linked view sees 474", 8, 1, 0},
      {"the linked view sees more", 8, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One view short of full, so an insert still has room.
    TemplatePtr rec(blankTemplate(42));
    rec->views[5]->matchCount = 4;
    setLink(rec.get(), 2, 1, shift(c.linkedDx, 0), 9);
    Probe probe(shift(c.dx, 0));
    const int32_t update = probe.learn(rec.get(), 1);
    EXPECT_EQ(update, c.update);
    // Counted for every learning call that passes the argument checks, whether or not the probe
    // joins.
    EXPECT_EQ(rec->info.learnCount, 1);
    EXPECT_EQ(rec->views[1]->matchCount, 1);
    // View 5 (count 4) is first, then view 1 (count 1), then the others.
    EXPECT_EQ(rec->info.viewOrder[0], 5);
    EXPECT_EQ(rec->info.viewOrder[1], 1);
    if (c.update == 0) {
      EXPECT_EQ(rec->nViews, 42u);
      EXPECT_EQ(rec->info.insertTotal, 0);
      continue;
    }
    ASSERT_EQ(rec->nViews, 43u);
    const FtrRecord* added = rec->views[42];
    // Measured against the matched view w, not the linked one: with linkedDx -2 the area is still
    // 553, although view 2 sees 711 new pixels.
    EXPECT_EQ(added->area, areaOutside(shift(c.dx, 0)));
    EXPECT_GT(added->area, 500);
    EXPECT_EQ(added->inMosaic, 0);
    EXPECT_EQ(added->learnState, 1);
    EXPECT_EQ(added->ageRank, 42);
    EXPECT_EQ(added->matchCount, 1);
    EXPECT_EQ(added->quality, probe.quality);
    EXPECT_EQ(added->nKeypoints, 40);
    EXPECT_EQ(added->flag0Count, 25);
    EXPECT_EQ(std::memcmp(added->image->data, probe.record->image->data, 800), 0);
    // The template needs its own copy of the image, since the Probe frees its record independently
    // of the template.
    EXPECT_NE(added->image, probe.record->image);
    EXPECT_EQ(rec->info.insertTotal, 1);
    Values v;
    ASSERT_TRUE(linkValues(rec.get(), 42, 1, &v));
    EXPECT_EQ(v, shift(c.dx, 0));
    EXPECT_EQ(rec->links[added->linkBase + 1]->tag, static_cast<uint32_t>(kHint));
    // The link to view 2 is T followed by the inverse of link (2, 1), hence the difference of the
    // shifts: 8 - (-2) = 10 in the last row. Views 0 and 41 have no link with w and get entries
    // without a transform.
    ASSERT_TRUE(linkValues(rec.get(), 42, 2, &v));
    EXPECT_EQ(v, shift(c.dx - c.linkedDx, 0));
    EXPECT_FALSE(linkValues(rec.get(), 42, 0, &v));
    EXPECT_FALSE(linkValues(rec.get(), 42, 41, &v));
    // View a takes max(a, 1) link entries, so 42 views hold 1 + (1 + 2 + … + 41) = 862, and view
    // 42 adds 42 more.
    EXPECT_EQ(rec->nLinks, 862u + 42u);
  }
}

// Views in the mosaic: the probe always joins, linked to the reference view,
// and the mosaic takes its footprint.
TEST_F(Learning, InTheMosaicAlwaysJoinsThroughTheReferenceView) {
  struct Case {
    const char* name;
    int32_t w;
    int32_t dx;  // T = shift(dx, 0); link (2, 0) is shift(10, 0)
    // The expected link from the new view to view 0: T followed by w's own link to it, so 5 + 10 =
    // 15 columns for w = 2. When w is view 0, it is T itself.
    Values toReference;
  } cases[] = {
      {"through link (2, 0), growing right", 2, 5, shift(15, 0)},
      {"on the reference view, growing left", 0, -5, shift(-5, 0)},
      {"on the reference view, nothing new", 0, 0, shift(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplatePtr rec(blankTemplate(5));
    for (int v = 0; v < 5; ++v) rec->views[v]->inMosaic = 1;
    setLink(rec.get(), 2, 0, shift(10, 0), 9);
    Probe probe(shift(c.dx, 0));
    // No minimum gain applies here: the last row adds no pixel to the mosaic and the probe still
    // joins.
    EXPECT_EQ(probe.learn(rec.get(), c.w), 1);
    ASSERT_EQ(rec->nViews, 6u);
    EXPECT_EQ(rec->views[5]->inMosaic, 1);
    int32_t originX = 0;
    const int32_t gain = squareMosaicGain(c.toReference, &originX);
    EXPECT_EQ(rec->views[5]->area, gain);
    // Matched view and new view both have one match; the others none.
    EXPECT_EQ(rec->info.viewOrder[0], c.w);
    EXPECT_EQ(rec->info.viewOrder[1], 5);
    Values v;
    ASSERT_TRUE(linkValues(rec.get(), 5, 0, &v));
    EXPECT_EQ(v, c.toReference);
    // Unlike an insert outside the mosaic, this one links the new view to the reference view
    // alone; even w = 2 gets no transform.
    for (int u = 1; u < 5; ++u) EXPECT_FALSE(linkValues(rec.get(), 5, u, &v)) << u;
    // The mosaic starts as the 80 × 80 square of the reference view, 6400 pixels, and grows by
    // exactly the gain.
    EXPECT_EQ(countMaskBits(rec->mosaic), 6400 + gain);
    EXPECT_EQ(rec->mosaicX, originX);
  }
}

// A full template of blank views: view 0 is the reference view, views 10,
// 20 and 30 were learned (areas 800, 690 and 100; view 30 outside the
// mosaic).
TemplateRecord* fullTemplate(int32_t w, int32_t learnStateW, int32_t inMosaicW, int32_t qualityW) {
  TemplateRecord* rec = blankTemplate(43);
  for (int v = 0; v < 43; ++v) {
    rec->views[v]->inMosaic = 1;
    rec->views[v]->quality = 50;
  }
  // View 30 has the smallest area but lies outside the mosaic, so view 20 with 690 is the one
  // expected to be recycled.
  const int32_t learned[][3] = {{10, 800, 1}, {20, 690, 1}, {30, 100, 0}};
  for (const auto& l : learned) {
    rec->views[l[0]]->learnState = 1;
    rec->views[l[0]]->area = l[1];
    rec->views[l[0]]->inMosaic = l[2];
  }
  // Written after the table above so that it wins when w is one of the learned views, as with w =
  // 30. The area of 5000 keeps w from being the smallest learned view itself.
  rec->views[w]->learnState = learnStateW;
  rec->views[w]->inMosaic = inMosaicW;
  rec->views[w]->quality = qualityW;
  rec->views[w]->area = 5000;
  // View 25 gets no link to view 0, so when w is 0 nothing connects it to the probe through w.
  // View 26 keeps one, and the two links to view 20 set below then test both outcomes for a
  // recycled view's old links.
  for (int v = 1; v < 43; ++v) {
    if (v != 25 && v != w) setLink(rec, v, 0, shift(0, 0), 9);
  }
  setLink(rec, 25, 20, shift(1, 0), 9);
  setLink(rec, 26, 20, shift(2, 0), 9);
  return rec;
}

TEST_F(Learning, FullTemplateRecyclesOrRefreshes) {
  Probe probe(shift(10, 0));
  ASSERT_GT(probe.share, 80) << "the capture must pass the refresh's foreground test";
  const int32_t q = probe.quality;
  // The smallest view quality that fails the gate, by rounding 10q / 7 up. For q = 50 it is 506 /
  // 7 = 72, as 7 × 72 = 504 reaches 500; one less, 71, gives 497 and passes.
  const int32_t gateMissed = (10 * q + 6) / 7;  // 7 × this ≥ 10 × q
  // The shifts step the new area by 79 pixels around each limit: 632 and 711, 1264 and 1343, 3160
  // and 3239. Recycling needs a gain strictly above the victim's area, so 711 beats 690 but not
  // 711.
  struct Case {
    const char* name;
    int32_t w, learnStateW, inMosaicW, qualityW;
    int32_t dx;
    int32_t victimArea;  // area of view 20
    int32_t update;
  } cases[] = {
      {"quality gate just missed", 0, 1, 1, gateMissed, 10, 690, 0},
      {"gain 711 recycles the smallest learned view", 0, 1, 1, gateMissed - 1, 10, 690, 3},
      {"gain 711 does not exceed the victim", 0, 1, 1, gateMissed - 1, 10, 711, 0},
      {"gain 632 refreshes a learned view", 0, 1, 1, gateMissed - 1, 9, 690, 2},
      {"enrolled view: 1264 outside refreshes", 0, 0, 1, gateMissed - 1, 17, 690, 2},
      {"enrolled view: 1343 outside does not", 0, 0, 1, gateMissed - 1, 18, 690, 0},
      {"learned view outside the mosaic: 3160 outside refreshes", 30, 1, 0, gateMissed - 1, 41, 690, 2},
      {"learned view outside the mosaic: 3239 outside does not", 30, 1, 0, gateMissed - 1, 42, 690, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplatePtr rec(fullTemplate(c.w, c.learnStateW, c.inMosaicW, c.qualityW));
    rec->views[20]->area = c.victimArea;
    // Probes differ only in their transform; the capture is the same, so the quality gate worked
    // out from the first probe holds for this one too.
    Probe p(shift(c.dx, 0));
    EXPECT_EQ(p.learn(rec.get(), c.w), c.update);
    EXPECT_EQ(rec->nViews, 43u);
    EXPECT_EQ(rec->info.learnCount, 1);
    EXPECT_EQ(rec->views[c.w]->matchCount, 1);
    EXPECT_EQ(rec->info.viewOrder[0], c.w);
    int32_t originX = 0;
    // In the rows with w in the mosaic, w is the reference view, so T already maps the probe into
    // it. A w outside the mosaic adds nothing to it.
    const int32_t mosaicGain = c.inMosaicW == 1 ? squareMosaicGain(shift(c.dx, 0), &originX) : 0;
    Values v;
    if (c.update == 3) {
      const FtrRecord* victim = rec->views[20];
      EXPECT_EQ(victim->nKeypoints, 40);
      EXPECT_EQ(victim->flag0Count, 25);
      EXPECT_EQ(std::memcmp(victim->image->data, p.record->image->data, 800), 0);
      EXPECT_EQ(victim->area, mosaicGain);
      EXPECT_EQ(victim->learnState, 1);
      EXPECT_EQ(victim->matchCount, 1);
      EXPECT_EQ(victim->quality, 50);
      // The recycled view becomes the newest at rank 42, and view 42 moves down to 41 to make
      // room.
      EXPECT_EQ(victim->ageRank, 42);
      EXPECT_EQ(rec->views[42]->ageRank, 41);
      EXPECT_EQ(rec->info.insertTotal, 1);
      ASSERT_TRUE(linkValues(rec.get(), 20, 0, &v));
      EXPECT_EQ(v, shift(10, 0));
      // Re-expressed through w: L(26, 20) = T⁻¹ × L(26, 0).
      ASSERT_TRUE(linkValues(rec.get(), 26, 20, &v));
      EXPECT_EQ(v, shift(-10, 0));
      // w's link toward view 25 is a placeholder: the victim's old link to 25
      // described its previous content and is dropped.
      EXPECT_FALSE(linkValues(rec.get(), 25, 20, &v));
      EXPECT_EQ(rec->links[rec->views[25]->linkBase + 20]->tag, 0u);
    }
    if (c.update == 2) {
      const FtrRecord* view = rec->views[c.w];
      EXPECT_EQ(view->nKeypoints, 40);
      EXPECT_EQ(std::memcmp(view->image->data, p.record->image->data, 800), 0);
      EXPECT_EQ(view->quality, q);
      EXPECT_EQ(view->refreshCount, 1);
      // A refreshed enrolled view stays in state 0, while a learned one moves from 1 to 2.
      EXPECT_EQ(view->learnState, c.learnStateW == 0 ? 0 : 2);
      EXPECT_EQ(view->area, areaOutside(shift(c.dx, 0)));
      EXPECT_EQ(rec->info.refreshTotal, 1);
      if (c.w == 0) {
        // View 1 was linked to w by the identity. As w now holds the probe, the link has to go
        // through the inverse of T, or it would still describe the old content.
        ASSERT_TRUE(linkValues(rec.get(), 1, 0, &v));
        EXPECT_EQ(v, shift(-c.dx, 0));
      }
      // The rebuilt mosaic: the reference square and the views linked to it.
      TemplateRecord* rebuilt = rec.get();
      int32_t x = 0, y = 0;
      // Drawn afresh from the refreshed links and compared byte for byte, so a mosaic left over
      // from before the refresh would fail. The caller owns the drawn image.
      AlgImage* drawn = drawMosaic(rebuilt, rebuilt->nViews, &x, &y);
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(drawn->size, rec->mosaic->size);
      EXPECT_EQ(std::memcmp(drawn->data, rec->mosaic->data, static_cast<size_t>(drawn->size)), 0);
      releaseImage(drawn);
    }
    if (c.update == 0 && c.qualityW == gateMissed) {
      // Only the counters and the order changed.
      TemplatePtr untouched(fullTemplate(c.w, c.learnStateW, c.inMosaicW, c.qualityW));
      untouched->views[c.w]->matchCount = 1;
      untouched->info.learnCount = 1;
      std::swap(untouched->info.viewOrder[0], untouched->info.viewOrder[c.w]);
      EXPECT_EQ(templateBytes(rec.get()), templateBytes(untouched.get()));
    } else if (c.update != 2) {
      // Past the quality gate the mosaic is expected to hold the probe's footprint even when no
      // view took the probe: gain 711 against a victim of 711 gives update 0 and 7111 pixels.
      EXPECT_EQ(countMaskBits(rec->mosaic), 6400 + mosaicGain);
    }
  }
}

// Every allocation of a learning call failed in turn: the template is as it
// was, update is -1 and nothing leaks; past the last allocation the call
// learns as usual.
TEST_F(Learning, EveryAllocationFailureLeavesTheTemplateUnchanged) {
  struct Scenario {
    const char* name;
    std::function<TemplateRecord*()> build;
    int32_t dx, w, update;
  };
  const int32_t q = Probe(shift(0, 0)).quality;
  // The highest view quality that still lets the probe through the gate, so the last two scenarios
  // reach recycling and refreshing.
  const int32_t gatePassed = (10 * q + 6) / 7 - 1;
  const Scenario scenarios[] = {
      {"insert outside the mosaic",
       [] {
         TemplateRecord* rec = blankTemplate(8);
         // View 3 is linked both to a lower view and from a higher one, so the insert has to
         // compose links in both directions.
         setLink(rec, 3, 1, shift(1, 0), 9);
         setLink(rec, 5, 3, shift(0, 2), 9);
         return rec;
       },
       10, 3, 1},
      {"insert in the mosaic",
       [] {
         TemplateRecord* rec = blankTemplate(8);
         for (int v = 0; v < 8; ++v) rec->views[v]->inMosaic = 1;
         setLink(rec, 4, 0, shift(-6, 3), 9);
         return rec;
       },
       10, 4, 1},
      {"recycle", [gatePassed] { return fullTemplate(0, 1, 1, gatePassed); }, 10, 0, 3},
      {"refresh", [gatePassed] { return fullTemplate(0, 0, 1, gatePassed); }, 10, 0, 2},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // A failed call leaves the template as it was, so the next one runs on
    // the same template.
    TemplatePtr rec(s.build());
    Probe probe(shift(s.dx, 0));
    const std::vector<uint8_t> before = templateBytes(rec.get());
    // Each pass fails the k-th allocation of one call, starting with the first. The loop ends when
    // the call makes fewer than k allocations, because the failure was then never reached and the
    // template has been changed.
    for (int64_t k = 1;; ++k) {
      const int64_t liveBefore = test_allocator::stats().liveBlocks;
      const int64_t allocationsBefore = test_allocator::stats().allocations;
      test_allocator::failAllocation(k);
      const int32_t update = probe.learn(rec.get(), s.w);
      const int64_t used = test_allocator::stats().allocations - allocationsBefore;
      // Disarmed before the checks, since after a successful call the failure is still waiting for
      // a later allocation.
      test_allocator::failAllocation(0);
      if (used < k) {
        EXPECT_EQ(update, s.update) << "without failure";
        // Shows that at least one allocation failure was really tried before the call succeeded.
        EXPECT_GT(k, 1);
        break;
      }
      // These must be ASSERTs: a template altered by one failed call would make every later pass
      // meaningless.
      ASSERT_EQ(update, -1) << "allocation " << k;
      // An equal number of live blocks means that whatever the call obtained before the failure
      // was released again.
      ASSERT_EQ(test_allocator::stats().liveBlocks, liveBefore) << "allocation " << k;
      ASSERT_EQ(templateBytes(rec.get()), before) << "allocation " << k;
    }
  }
}

}  // namespace
