// The coverage mosaic: bit count, the kept and the trial paste on the worked
// placements, the canvas limits, degenerate transforms, the rebuild from the
// reference view's links and after the newest view is dropped, and
// exhausted memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "enrol/enrol_view.h"
#include "enrol/mosaic.h"
#include "testing/heap_checked_test.h"
#include "enrol/tests/template_builder.h"
#include "testing/test_allocator.h"

namespace {

using enrol_test::affine;
using enrol_test::shift;
using enrol_test::Transform;

bool bitAt(const AlgImage* canvas, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= 8 * canvas->width || y >= canvas->height) return false;
  return (static_cast<const uint8_t*>(canvas->data)[y * canvas->width + x / 8] >> (x % 8)) & 1;
}

// Checks every canvas pixel against `covered` in the reference frame.
void expectCoverage(const AlgImage* canvas, int32_t originX, int32_t originY,
                    const std::function<bool(int32_t, int32_t)>& covered) {
  int32_t wrong = 0;
  for (int32_t y = 0; y < canvas->height; ++y) {
    for (int32_t x = 0; x < 8 * canvas->width; ++x) wrong += bitAt(canvas, x, y) != covered(x - originX, y - originY);
  }
  EXPECT_EQ(wrong, 0);
}

// A view's footprint pasted by a whole-pixel shift: its 79 × 79 box.
bool inShiftedBox(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return x >= dx && x < dx + 79 && y >= dy && y < dy + 79;
}
bool inSquare(int32_t x, int32_t y) { return x >= 0 && x < 80 && y >= 0 && y < 80; }

class MosaicTest : public HeapCheckedTest {};

TEST_F(MosaicTest, CountsSetBits) {
  AlgImage* canvas = newSquareCanvas();
  EXPECT_EQ(countMaskBits(canvas), 6400);
  static_cast<uint8_t*>(canvas->data)[3] = 0x81;
  EXPECT_EQ(countMaskBits(canvas), 6394);
  canvas->size = 0;
  EXPECT_EQ(countMaskBits(canvas), 0);
  canvas->size = 800;
  releaseImage(canvas);
}

TEST_F(MosaicTest, ShiftedPasteGrowsTheCanvasAndMovesTheOrigin) {
  struct Case {
    const char* name;
    int32_t dx, dy;
    int32_t widthBytes, height, originX, originY, gain;
  };
  const Case cases[] = {
      {"identity", 0, 0, 10, 80, 0, 0, 0},
      {"right 40", 40, 0, 15, 80, 0, 0, 39 * 79},
      {"left 3", -3, 0, 11, 80, 8, 0, 3 * 79},
      {"left 9 takes two bytes", -9, 0, 12, 80, 16, 0, 9 * 79},
      {"up 5 and right 2", 2, -5, 11, 85, 0, 5, 5 * 79 + 1 * 74},
      {"down 100", 0, 100, 10, 179, 0, 0, 79 * 79},
  };
  AlgImage* mask = newFootprintMask(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgImage* canvas = newSquareCanvas();
    Transform t(shift(c.dx, c.dy));
    int32_t x = 0, y = 0, gain = -1;
    canvas = pasteViewMaskShifted(mask, canvas, t.get(), &x, &y, &gain);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->width, c.widthBytes);
    EXPECT_EQ(canvas->height, c.height);
    EXPECT_EQ(x, c.originX);
    EXPECT_EQ(y, c.originY);
    EXPECT_EQ(gain, c.gain);
    expectCoverage(canvas, x, y, [&](int32_t px, int32_t py) {
      return inSquare(px, py) || inShiftedBox(px, py, c.dx, c.dy);
    });
    releaseImage(canvas);
  }
  releaseImage(mask);
}

TEST_F(MosaicTest, PastesBeyondTheLimitsChangeNothing) {
  struct Case {
    const char* name;
    enrol_test::Values t;
  };
  const Case cases[] = {
      {"600 pixels right", shift(600, 0)},
      {"wider than 600 after growing left", shift(-530, 0)},
      {"800 rows down", shift(0, 730)},
      {"box of a huge scale", affine(1 << 20, 0, 0, 0, 256, 0)},
      {"degenerate corners over the 32-bit range", affine(1 << 30, 1 << 30, 0, 1 << 30, -(1 << 30), 0)},
  };
  AlgImage* mask = newFootprintMask(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform t(c.t);
    AlgImage* canvas = newSquareCanvas();
    int32_t x = 7, y = 3, gain = -1;
    EXPECT_EQ(pasteViewMaskShifted(mask, canvas, t.get(), &x, &y, &gain), canvas);
    EXPECT_EQ(gain, 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(canvas->width, 10);
    EXPECT_EQ(countMaskBits(canvas), 6400);
    gain = -1;
    EXPECT_EQ(pasteViewMask(mask, mask, t.get(), &x, &y, &gain), mask);
    EXPECT_EQ(gain, 0);
    EXPECT_EQ(x, 7);
    releaseImage(canvas);
  }
  releaseImage(mask);
}

TEST_F(MosaicTest, TrialPasteReportsGainAndGrowthOnly) {
  struct Case {
    const char* name;
    enrol_test::Values t;
    int32_t gainLow, gainHigh, originX, originY;
  };
  // A quarter turn about the square's centre: x' = 79 − y, y' = x.
  const Case cases[] = {
      {"identity", shift(0, 0), 0, 0, 0, 0},
      {"quarter turn", affine(0, -256, 79 * 256, 256, 0, 0), 0, 2, 0, 0},
      {"right 80", shift(80, 0), 6241, 6241, 0, 0},
      {"left 10 and up 4", shift(-10, -4), 10 * 79 + 4 * 69, 10 * 79 + 4 * 69, 10, 4},
  };
  AlgImage* mask = newFootprintMask(1);
  AlgImage* trial = newFootprintMask(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform t(c.t);
    int32_t x = 0, y = 0, gain = -1;
    EXPECT_EQ(pasteViewMask(mask, trial, t.get(), &x, &y, &gain), trial);
    EXPECT_GE(gain, c.gainLow);
    EXPECT_LE(gain, c.gainHigh);
    EXPECT_EQ(x, c.originX);
    EXPECT_EQ(y, c.originY);
  }
  EXPECT_EQ(trial->width, 80);
  for (int32_t i = 0; i < trial->size; ++i) ASSERT_EQ(static_cast<uint8_t*>(trial->data)[i], 1);
  releaseImage(trial);
  releaseImage(mask);
}

TEST_F(MosaicTest, MaskOf255CoversTheRimThatOnesLeaveOut) {
  // A turn by about 10 degrees: along the turned edges the warp mixes mask
  // pixels with the empty surround, some with weights below one half.
  Transform t(affine(252, -44, 20 * 256, 44, 252, 0));
  int32_t coverage[2] = {0, 0};
  const uint8_t values[2] = {1, 255};
  for (int i = 0; i < 2; ++i) {
    AlgImage* mask = newFootprintMask(values[i]);
    AlgImage* canvas = createImage(10, 1, 1);
    std::memset(canvas->data, 0, 10);
    int32_t x = 0, y = 0, gain = 0;
    canvas = pasteViewMaskShifted(mask, canvas, t.get(), &x, &y, &gain);
    coverage[i] = countMaskBits(canvas);
    releaseImage(canvas);
    releaseImage(mask);
  }
  EXPECT_GT(coverage[1], coverage[0]);
}

TEST_F(MosaicTest, DegenerateTransformGivesNoCoverage) {
  // Every corner maps to one point: an all-zero warp of the mask's size.
  Transform t(affine(0, 0, -20 * 256, 0, 0, 0));
  AlgImage* mask = newFootprintMask(1);
  AlgImage* canvas = newSquareCanvas();
  int32_t x = 0, y = 0, gain = -1;
  canvas = pasteViewMaskShifted(mask, canvas, t.get(), &x, &y, &gain);
  EXPECT_EQ(gain, 0);
  EXPECT_EQ(countMaskBits(canvas), 6400);
  gain = -1;
  pasteViewMask(mask, mask, t.get(), &x, &y, &gain);
  EXPECT_EQ(gain, 0);
  releaseImage(canvas);
  releaseImage(mask);
}

TEST_F(MosaicTest, RebuildDrawsTheReferenceViewsLinkedNeighbours) {
  // Reference view 1; view 0 lies 10 px right of it in its own frame (so
  // 10 px left in the reference frame), view 2 20 px right, view 3 has only
  // a placeholder to the reference view.
  TemplateRecord* rec = enrol_test::blankTemplate(4);
  rec->refView = 1;
  enrol_test::setLink(rec, 1, 0, shift(10, 0));
  enrol_test::setLink(rec, 2, 1, shift(20, 0));
  enrol_test::setLink(rec, 3, 0, shift(0, 30));
  ASSERT_EQ(rebuildMosaic(rec), 0);
  EXPECT_EQ(rec->mosaicX, 16);
  EXPECT_EQ(rec->mosaicY, 0);
  // Views pasted with the 255 mask cover one more column and row than the
  // 79 × 79 box of the 1 mask only where the warp interpolates; whole-pixel
  // shifts give exactly the box.
  expectCoverage(rec->mosaic, rec->mosaicX, rec->mosaicY, [](int32_t x, int32_t y) {
    return inSquare(x, y) || inShiftedBox(x, y, -10, 0) || inShiftedBox(x, y, 20, 0);
  });
  enrol_test::Values unused;
  EXPECT_TRUE(enrol_test::linkValues(rec, 3, 0, &unused));
  freeTemplate(&rec);
}

// Dropping the newest view removes its record and its links and redraws the
// mosaic without it; the reference view, the state, the view order and the
// other views' flags stay.
TEST_F(MosaicTest, DropLastViewRemovesItsLinksAndRedrawsTheMosaic) {
  TemplateRecord* rec = enrol_test::blankTemplate(4);
  rec->refView = 1;
  rec->mosaicState = 1;
  for (int v = 0; v < 4; ++v) rec->views[v]->inMosaic = 1;
  enrol_test::setLink(rec, 1, 0, shift(10, 0));
  enrol_test::setLink(rec, 2, 1, shift(20, 0));
  enrol_test::setLink(rec, 3, 1, shift(-40, 0));
  enrol_test::setLink(rec, 3, 2, shift(-60, 0));
  ASSERT_EQ(rebuildMosaic(rec), 0);
  ASSERT_EQ(rec->mosaicX, 40);
  const uint32_t linksBefore = static_cast<uint32_t>(rec->views[3]->linkBase);

  ASSERT_EQ(dropLastView(rec), 0);
  EXPECT_EQ(rec->nViews, 3u);
  EXPECT_EQ(rec->nLinks, linksBefore);
  EXPECT_EQ(rec->views[3], nullptr);
  EXPECT_EQ(rec->refView, 1);
  EXPECT_EQ(rec->mosaicState, 1);
  EXPECT_EQ(rec->info.viewOrder[3], 3);
  EXPECT_EQ(rec->views[0]->inMosaic, 1);
  EXPECT_EQ(rec->mosaicX, 16);
  EXPECT_EQ(rec->mosaicY, 0);
  expectCoverage(rec->mosaic, rec->mosaicX, rec->mosaicY, [](int32_t x, int32_t y) {
    return inSquare(x, y) || inShiftedBox(x, y, -10, 0) || inShiftedBox(x, y, 20, 0);
  });
  freeTemplate(&rec);
}

TEST_F(MosaicTest, ExhaustedMemoryLeavesCanvasAndMosaicAsTheyWere) {
  AlgImage* mask = newFootprintMask(1);
  Transform t(shift(-12, 7));
  for (int64_t k = 1;; ++k) {
    AlgImage* canvas = newSquareCanvas();
    int32_t x = 0, y = 0, gain = -1;
    test_allocator::failAllocation(k);
    AlgImage* pasted = pasteViewMaskShifted(mask, canvas, t.get(), &x, &y, &gain);
    test_allocator::failAllocation(0);
    if (pasted != nullptr) {
      EXPECT_EQ(gain, 12 * 79 + 6 * 67);
      releaseImage(pasted);
      break;
    }
    EXPECT_EQ(gain, -1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(countMaskBits(canvas), 6400);
    releaseImage(canvas);
  }
  releaseImage(mask);

  TemplateRecord* rec = enrol_test::blankTemplate(3);
  enrol_test::setLink(rec, 2, 0, shift(-30, 0));
  const std::vector<uint8_t> before = enrol_test::templateBytes(rec);
  for (int64_t k = 1;; ++k) {
    test_allocator::failAllocation(k);
    const int32_t status = rebuildMosaic(rec);
    test_allocator::failAllocation(0);
    if (status == 0) break;
    EXPECT_EQ(enrol_test::templateBytes(rec), before) << "allocation " << k;
  }
  EXPECT_EQ(rec->mosaicX, 32);
  freeTemplate(&rec);
}

}  // namespace
