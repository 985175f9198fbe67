// Link maintenance: the relink tables on a full template (every link
// carrying a distinct transform, a few placeholders), the age update, the
// reference placement of a probe and the deep copy of a feature record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "enrol/link_maintenance.h"
#include "enrol/mosaic.h"
#include "features/ftr_record.h"
#include "testing/heap_checked_test.h"
#include "enrol/tests/template_builder.h"

namespace {

using enrol_test::affine;
using enrol_test::shift;
using enrol_test::Transform;
using enrol_test::Values;

// Views run from 0 to 42, so 42 is also the highest age rank, the one the tests expect a newly
// written view to take.
constexpr int kFull = 43;

// A distinct small rotation and shift for each view pair.
Values pairTransform(int a, int b) {
  // Entries are fixed point with 256 as one, and the factor 16 moves shifts in sixteenths of a
  // pixel. Pair (20, 5) gives 254, 1, 10960 and 1, 254, 720, a shift of about 43 pixels across and
  // 3 down.
  return affine(256 - (a % 3), (a + b) % 7 - 3, (a * 37 - b * 11) * 16, 3 - (a * b) % 7, 256 - (b % 3),
                (b * 29 - a * 5) * 16);
}

// The right operand is applied first, so product(w to u, r to w) is r to u. The zero transform is
// only an output buffer.
Values product(const Values& a, const Values& b) {
  Transform ta(a), tb(b), tc(affine(0, 0, 0, 0, 0, 0));
  multiplyTransform(ta.get(), tb.get(), tc.get());
  return tc.v;
}
Values inverse(const Values& a) {
  Transform ta(a), tr(affine(0, 0, 0, 0, 0, 0));
  invertTransform(ta.get(), tr.get());
  return tr.v;
}

// Leaves roughly one pair in thirteen without a link, for instance (5, 4), where 35 + 4 = 39.
// Pairs (30, 10) and (10, 4), which the reference test composes through, leave 12 and 9 and so are
// real links.
bool isPlaceholder(int a, int b) { return (a * 7 + b) % 13 == 0; }

TemplateRecord* fullTemplate() {
  TemplateRecord* rec = enrol_test::blankTemplate(kFull);
  for (int a = 1; a < kFull; ++a) {
    for (int b = 0; b < a; ++b) {
      // Only pairs with a > b are stored, always from the higher view to the lower. The tag a + b
      // identifies the slot, so a test can tell that a relink changed the transform and not the
      // tag.
      if (!isPlaceholder(a, b)) enrol_test::setLink(rec, a, b, pairTransform(a, b), static_cast<uint32_t>(a + b));
    }
  }
  return rec;
}

// The link between two distinct views as view hi → view lo, as stored.
bool stored(const TemplateRecord* rec, int hi, int lo, Values* out) { return enrol_test::linkValues(rec, hi, lo, out); }

class LinkMaintenanceTest : public HeapCheckedTest {
 protected:
  void SetUp() override {
    HeapCheckedTest::SetUp();
    // 10 bytes by 80 rows gives the 800 bytes filled here and compared later.
    probeImage_ = createImage(10, 80, 1);
    std::memset(probeImage_->data, 0x5A, 800);
    fresh();
  }
  void TearDown() override {
    releaseImage(probeImage_);
    freeTemplate(&rec_);
    HeapCheckedTest::TearDown();
  }
  // Starts again from the full template.
  void fresh() {
    if (rec_ != nullptr) freeTemplate(&rec_);
    rec_ = fullTemplate();
  }
  TemplateRecord* rec_ = nullptr;
  AlgImage* probeImage_ = nullptr;
  // Close to the identity but with both rotation terms and both shifts non-zero, so a swapped
  // operand or a forgotten inverse changes the result.
  Transform t_{affine(255, -9, 700, 9, 255, -420)};
};

TEST_F(LinkMaintenanceTest, RecycledViewIsReexpressedThroughTheMatchedView) {
  struct Case {
    int w, r;
  };
  // 20 and 5, in both orders, put views below, between and above the pair. 0 and 42 leave every
  // other view between them, which exercises only the mixed-direction branches.
  for (const Case c : {Case{20, 5}, Case{5, 20}, Case{0, 42}, Case{42, 0}}) {
    SCOPED_TRACE(testing::Message() << "w " << c.w << " r " << c.r);
    // A second identical template keeps the old links, since relinkViews overwrites those of r in
    // rec_.
    TemplateRecord* before = fullTemplate();
    fresh();
    rec_->views[c.w]->matchCount = 17;
    relinkViews(c.w, c.r, 1234, t_.get(), probeImage_, rec_);

    const Values t = t_.v;
    const Values tInv = inverse(t);
    for (int u = 0; u < kFull; ++u) {
      if (u == c.r) continue;
      // Source transform (old values, view w's side) and the expected new
      // link between r and u, stored as max(r, u) → min(r, u).
      Values expected{};
      bool sourceExists = true;
      Values l{};
      if (u == c.w) {
        // t leads from the new r to w. It is stored as it stands when r is the higher view, and
        // inverted when w is.
        expected = c.r > c.w ? t : tInv;
      } else if (u < c.w && u < c.r) {
        sourceExists = stored(before, c.w, u, &l);
        // Both w and r are above u, so the path is r to w by t, then w to u by the old link.
        expected = product(l, t);
      } else if (u > c.w && u > c.r) {
        sourceExists = stored(before, u, c.w, &l);
        // Here u is the higher end: the old link takes u to w, and the inverse of t takes w on to
        // r.
        expected = product(tInv, l);
      } else if (c.r > c.w) {  // w < u < r
        sourceExists = stored(before, u, c.w, &l);
        // The stored link runs u to w but the path needs w to u, so the old link is inverted
        // before t is applied.
        expected = product(inverse(l), t);
      } else {  // r < u < w
        sourceExists = stored(before, c.w, u, &l);
        // The path r to u is composed first and inverted as a whole. Multiplying two separate
        // inverses could round differently, and the comparison is exact.
        expected = inverse(product(l, t));
      }
      const int hi = std::max(u, c.r), lo = std::min(u, c.r);
      Values old{}, now{};
      const bool targetExisted = stored(before, hi, lo, &old);
      // A relink neither creates nor removes links: a placeholder target stays one, and a real
      // target whose source is a placeholder keeps its old transform.
      ASSERT_EQ(stored(rec_, hi, lo, &now), targetExisted) << "u " << u;
      if (!targetExisted) continue;
      EXPECT_EQ(now, sourceExists ? expected : old) << "u " << u;
      EXPECT_EQ(rec_->links[rec_->views[hi]->linkBase + lo]->tag, static_cast<uint32_t>(hi + lo));
    }
    EXPECT_EQ(rec_->views[c.r]->area, 1234);
    EXPECT_EQ(rec_->views[c.r]->matchCount, 17);
    EXPECT_EQ(rec_->views[c.r]->learnState, 1);
    EXPECT_EQ(rec_->views[c.r]->ageRank, 42);
    EXPECT_EQ(std::memcmp(rec_->views[c.r]->image->data, probeImage_->data, 800), 0);
    EXPECT_EQ(rec_->info.insertTotal, 1);
    // Ranks above the old one moved down: a permutation again.
    bool seen[kFull] = {};
    // 43 views can mark all 43 slots only if their ranks are distinct.
    for (int v = 0; v < kFull; ++v) seen[rec_->views[v]->ageRank] = true;
    for (bool s : seen) EXPECT_TRUE(s);
    freeTemplate(&before);
  }
}

TEST_F(LinkMaintenanceTest, RefreshedViewComposesEveryLinkWithTheProbeTransform) {
  // View 0 is the lower end of all its links, view 42 the higher end, and view 17 has both kinds.
  for (int w : {0, 17, 42}) {
    SCOPED_TRACE(w);
    fresh();
    TemplateRecord* before = fullTemplate();
    for (int learnState : {0, 1}) {
      rec_->views[w]->learnState = learnState;
      relinkReplacedView(w, 99, t_.get(), probeImage_, rec_);
      // A refresh leaves state 0 alone and moves state 1 to 2.
      EXPECT_EQ(rec_->views[w]->learnState, learnState == 0 ? 0 : 2);
      for (int u = 0; u < kFull; ++u) {
        if (u == w) continue;
        const int hi = std::max(u, w), lo = std::min(u, w);
        Values old{}, now{};
        const bool existed = stored(before, hi, lo, &old);
        ASSERT_EQ(stored(rec_, hi, lo, &now), existed);
        if (existed) {
          EXPECT_EQ(now, u < w ? product(old, t_.v) : product(inverse(t_.v), old)) << u;
        }
      }
      freeTemplate(&before);
      // Placeholders sit at the same pairs in both templates, so copying the stored links over a
      // new full template reproduces rec_'s links.
      before = fullTemplate();
      // The second round starts from the refreshed links.
      for (int a = 1; a < kFull; ++a) {
        for (int b = 0; b < a; ++b) {
          Values v{};
          if (stored(rec_, a, b, &v)) enrol_test::setLink(before, a, b, v, static_cast<uint32_t>(a + b));
        }
      }
    }
    EXPECT_EQ(rec_->views[w]->ageRank, 42);
    EXPECT_EQ(rec_->views[w]->refreshCount, 2);
    EXPECT_EQ(rec_->views[w]->area, 99);
    EXPECT_EQ(rec_->info.refreshTotal, 2);
    freeTemplate(&before);
  }
}

TEST_F(LinkMaintenanceTest, ProbeIsPlacedThroughTheReferenceView) {
  rec_->refView = 10;
  AlgImage* mask = newFootprintMask(1);
  struct Case {
    int w;
    int inMosaic;
  };
  // Covers the reference view itself, one above it, one below it, and one outside the mosaic,
  // which must leave the outputs and the origin untouched.
  for (const Case c : {Case{10, 1}, Case{30, 1}, Case{4, 1}, Case{7, 0}}) {
    SCOPED_TRACE(c.w);
    rec_->views[c.w]->inMosaic = c.inMosaic;
    // Reset for each case because a successful call writes the new origin into the record.
    rec_->mosaicX = 2;
    rec_->mosaicY = 0;
    Transform tref(affine(0, 0, 0, 0, 0, 0));
    AlgImage* pasted = nullptr;
    int32_t x = -1, y = -1;
    const int32_t gain = relateToReference(mask, t_.get(), c.w, &x, &y, tref.get(), &pasted, rec_);
    if (c.inMosaic == 0) {
      EXPECT_EQ(gain, 0);
      EXPECT_EQ(pasted, nullptr);
      EXPECT_EQ(x, -1);
      EXPECT_EQ(rec_->mosaicX, 2);
      continue;
    }
    Values expected = t_.v;
    if (c.w > 10) expected = product(pairTransform(c.w, 10), t_.v);
    // The link is stored from 10 down to w, so reaching the reference from w needs its inverse.
    if (c.w < 10) expected = product(inverse(pairTransform(10, c.w)), t_.v);
    EXPECT_EQ(tref.v, expected);
    // The same paste by hand gives the same canvas, gain and origin.
    AlgImage* copy = createImage(10, 80, 1);
    std::memcpy(copy->data, rec_->mosaic->data, 800);
    int32_t hx = 2, hy = 0, hgain = 0;
    // The paste may hand back another canvas, so the returned pointer replaces the old one and is
    // the one released.
    copy = pasteViewMaskShifted(mask, copy, tref.get(), &hx, &hy, &hgain);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(gain, hgain);
    EXPECT_EQ(x, hx);
    EXPECT_EQ(y, hy);
    // The record takes the new origin during the call while its canvas is still the old one; the
    // two agree again only once the caller installs the pasted canvas, which it owns.
    EXPECT_EQ(rec_->mosaicX, hx);
    ASSERT_EQ(pasted->size, copy->size);
    EXPECT_EQ(std::memcmp(pasted->data, copy->data, static_cast<size_t>(copy->size)), 0);
    EXPECT_EQ(rec_->mosaic->width, 10) << "the template's canvas stays until the caller replaces it";
    releaseImage(copy);
    releaseImage(pasted);
  }
  releaseImage(mask);
}

TEST_F(LinkMaintenanceTest, CopyTakesImagePointsAndBookkeepingButNotReservedWords) {
  FtrRecord* src = rec_->views[3];
  src->nKeypoints = 2;
  // Lies far beyond the two keypoints in use, so a copy limited to nKeypoints would fail.
  src->points[179].x = 77;
  src->points[1].descriptor[5] = 0xDEADBEEF;
  // Slots 2 and 3 stand for the reserved words and stay 0 here, although the source gets 5 and 6
  // there.
  const int32_t words[] = {1, 6, 0, 0, 11, 70, 2, 4321, 9, 3, 8};
  src->inMosaic = words[0];
  src->linkBase = words[1];
  src->reserved[0] = 5;
  src->reserved[1] = 6;
  src->flag0Count = words[4];
  src->quality = words[5];
  src->learnState = words[6];
  src->area = words[7];
  src->ageRank = words[8];
  src->refreshCount = words[9];
  src->matchCount = words[10];
  src->spare = 7;
  static_cast<uint8_t*>(src->image->data)[799] = 0x42;
  FtrRecord* dst = newFtrRecord();
  ASSERT_TRUE(copyFtrRecord(src, dst));
  EXPECT_NE(dst->image, src->image);
  EXPECT_EQ(std::memcmp(dst->image->data, src->image->data, 800), 0);
  EXPECT_EQ(dst->nKeypoints, 2);
  EXPECT_EQ(std::memcmp(dst->points, src->points, sizeof(src->points)), 0);
  const int32_t copied[] = {dst->inMosaic, dst->linkBase, 0, 0, dst->flag0Count, dst->quality,
                            dst->learnState, dst->area, dst->ageRank, dst->refreshCount, dst->matchCount};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(copied[i], words[i]) << i;
  EXPECT_EQ(dst->reserved[0], 0);
  EXPECT_EQ(dst->reserved[1], 0);
  EXPECT_EQ(dst->spare, 0);
  freeFtrRecord(&dst);
}

}  // namespace
