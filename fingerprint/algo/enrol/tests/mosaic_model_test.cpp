// Both pastes compared bit for bit with their model over random masks,
// canvases, origins and transforms: rotations, scales and shears, shifts
// that grow the canvas on every side, degenerate maps onto a line or a
// point, and boxes beyond the canvas limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/alg_image.h"
#include "enrol/mosaic.h"
#include "mosaic_model.h"
#include "testing/heap_checked_test.h"

namespace {

using enrol_model::Grid;
using enrol_model::shiftedModel;
using enrol_model::trialModel;
using enrol_model::Outcome;

AlgImage* imageOf(const Grid& g) {
  AlgImage* image = createImage(g.width, g.height, 1);
  std::memcpy(image->data, g.bytes.data(), g.bytes.size());
  return image;
}

Grid gridOf(const AlgImage* image) {
  const auto* bytes = static_cast<const uint8_t*>(image->data);
  return {image->width, image->height, std::vector<uint8_t>(bytes, bytes + image->size)};
}

// A random transform of one of several kinds.
void randomTransform(std::mt19937& random, int32_t t[9]) {
  auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  const int kind = uniform(0, 9);
  int32_t a = 256, b = 0, c = 0, d = 256;
  if (kind >= 2 && kind <= 6) {  // rotation, scale and shear
    a = uniform(150, 360);
    b = uniform(-260, 260);
    c = uniform(-260, 260);
    d = uniform(150, 360);
  } else if (kind == 7) {  // onto a line or a point
    a = uniform(0, 1) * uniform(-300, 300);
    b = uniform(0, 1) * uniform(-300, 300);
    c = 0;
    d = 0;
    if (uniform(0, 1) == 1) std::swap(a, c), std::swap(b, d);
  } else if (kind == 8) {  // a box or a placement beyond the limits
    a = uniform(-2000, 2000);
    b = uniform(-2000, 2000);
    c = uniform(-2000, 2000);
    d = uniform(-2000, 2000);
  }
  const int32_t reach = kind == 9 ? 700 : 150;
  const int32_t values[9] = {a, b, uniform(-reach * 256, reach * 256), c, d, uniform(-reach * 256, reach * 256),
                             0, 0, 1};
  std::memcpy(t, values, sizeof(values));
}

Grid randomGrid(std::mt19937& random, int32_t width, int32_t height, bool binary) {
  Grid g{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
  const uint32_t density = random() % 4;
  for (uint8_t& b : g.bytes) {
    const uint32_t r = random();
    b = binary ? static_cast<uint8_t>(r % 4 < density ? r >> 8 : 0) : static_cast<uint8_t>(r % 4 < density ? 1 + (r >> 8) % 255 : 0);
  }
  return g;
}

// An 80 × 80 footprint of 1s or 255s, or a small mask of random values.
Grid randomMask(std::mt19937& random) {
  const uint32_t kind = random() % 3;
  if (kind < 2) {
    return {80, 80, std::vector<uint8_t>(6400, kind == 0 ? 1 : 255)};
  }
  const int32_t w = 1 + static_cast<int32_t>(random() % 80), h = 1 + static_cast<int32_t>(random() % 80);
  Grid g{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
  for (uint8_t& b : g.bytes) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
  return g;
}

// Runs one shifted paste and compares it with the model; true when the
// paste refused (returned the canvas passed in).
bool expectShiftedAgrees(const Grid& mask, const Grid& canvas, int32_t t[9], int32_t x0, int32_t y0) {
  const Outcome expected = shiftedModel(mask, canvas, t, x0, y0);
  AlgImage* maskImage = imageOf(mask);
  AlgImage* canvasImage = imageOf(canvas);
  AlgImage transform{3, 3, 12, 36, 4, t};
  int32_t x = x0, y = y0, gain = -1;
  AlgImage* result = pasteViewMaskShifted(maskImage, canvasImage, &transform, &x, &y, &gain);
  releaseImage(maskImage);
  EXPECT_NE(result, nullptr);
  if (result == nullptr) return false;
  const Grid got = gridOf(result);
  EXPECT_EQ(got.width, expected.canvas.width);
  EXPECT_EQ(got.height, expected.canvas.height);
  EXPECT_EQ(got.bytes, expected.canvas.bytes);
  EXPECT_EQ(x, expected.originX);
  EXPECT_EQ(y, expected.originY);
  EXPECT_EQ(gain, expected.gain);
  const bool refused = result == canvasImage;
  releaseImage(result);
  return refused;
}

// Runs one trial paste and compares it with the model; returns the gain.
int32_t expectTrialAgrees(const Grid& mask, const Grid& canvas, int32_t t[9], int32_t x0, int32_t y0) {
  const Outcome expected = trialModel(mask, canvas, t, x0, y0);
  AlgImage* maskImage = imageOf(mask);
  AlgImage* canvasImage = imageOf(canvas);
  AlgImage transform{3, 3, 12, 36, 4, t};
  int32_t x = x0, y = y0, gain = -1;
  AlgImage* result = pasteViewMask(maskImage, canvasImage, &transform, &x, &y, &gain);
  EXPECT_EQ(result, canvasImage);
  EXPECT_EQ(gridOf(canvasImage).bytes, canvas.bytes);
  EXPECT_EQ(x, expected.originX);
  EXPECT_EQ(y, expected.originY);
  EXPECT_EQ(gain, expected.gain);
  releaseImage(canvasImage);
  releaseImage(maskImage);
  return gain;
}

class MosaicModelTest : public HeapCheckedTest {};

TEST_F(MosaicModelTest, ShiftedPasteAgreesWithTheModel) {
  std::mt19937 random(11);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const Grid mask = randomMask(random);
    const Grid canvas = randomGrid(random, 1 + static_cast<int32_t>(random() % 40),
                                   1 + static_cast<int32_t>(random() % 200), true);
    int32_t t[9];
    randomTransform(random, t);
    const int32_t x0 = static_cast<int32_t>(random() % 120), y0 = static_cast<int32_t>(random() % 120);
    refused += expectShiftedAgrees(mask, canvas, t, x0, y0);
  }
  // The random cases reach the refusals as well as the pastes.
  EXPECT_GT(refused, 100);
  EXPECT_LT(refused, 2000);
}

TEST_F(MosaicModelTest, TrialPasteAgreesWithTheModel) {
  std::mt19937 random(12);
  int gained = 0;
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const Grid mask = randomMask(random);
    const Grid canvas = randomGrid(random, 1 + static_cast<int32_t>(random() % 160),
                                   1 + static_cast<int32_t>(random() % 160), false);
    int32_t t[9];
    randomTransform(random, t);
    const int32_t x0 = static_cast<int32_t>(random() % 60) - 20, y0 = static_cast<int32_t>(random() % 60) - 20;
    gained += expectTrialAgrees(mask, canvas, t, x0, y0) != 0;
  }
  EXPECT_GT(gained, 1000);
  EXPECT_LT(gained, 2900);
}

// Placements on either side of the limits: a grown canvas of exactly 600 ×
// 800 pixels is kept, one more column or row is refused; a box of 601
// pixels collapsed to a line is refused before the warp, so the origin does
// not move.
TEST_F(MosaicModelTest, PastesAtTheCanvasLimitsAgreeWithTheModel) {
  const Grid footprint{80, 80, std::vector<uint8_t>(6400, 1)};
  const Grid line{2, 2, std::vector<uint8_t>(4, 255)};
  const Grid square{10, 80, std::vector<uint8_t>(800, 0xFF)};
  const Grid trialSquare{80, 80, std::vector<uint8_t>(6400, 1)};
  struct Case {
    const char* name;
    const Grid* mask;
    int32_t a, b, tx, c, d, ty;
    int32_t originX, originY;
    bool refused;
  };
  const Case cases[] = {
      {"600 wide", &footprint, 256, 0, 521 * 256, 0, 256, 0, 0, 0, false},
      {"601 wide", &footprint, 256, 0, 522 * 256, 0, 256, 0, 0, 0, true},
      {"800 high", &footprint, 256, 0, 0, 0, 256, 721 * 256, 0, 0, false},
      {"801 high", &footprint, 256, 0, 0, 0, 256, 722 * 256, 0, 0, true},
      {"600 wide to the left", &footprint, 256, 0, -520 * 256, 0, 256, 0, 0, 0, false},
      {"601 wide to the left", &footprint, 256, 0, -521 * 256, 0, 256, 0, 0, 0, true},
      {"800 high to the top", &footprint, 256, 0, 0, 0, 256, -720 * 256, 0, 0, false},
      {"801 high to the top", &footprint, 256, 0, 0, 0, 256, -721 * 256, 0, 0, true},
      {"box of 600 on a line", &line, 600 * 256, 0, -300 * 256, 0, 0, -5 * 256, 0, 0, false},
      {"box of 601 on a line", &line, 601 * 256, 0, -300 * 256, 0, 0, -5 * 256, 0, 0, true},
      {"box of 800 on a line", &line, 0, 0, -5 * 256, 800 * 256, 0, -400 * 256, 0, 0, false},
      {"box of 801 on a line", &line, 0, 0, -5 * 256, 801 * 256, 0, -400 * 256, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t t[9] = {c.a, c.b, c.tx, c.c, c.d, c.ty, 0, 0, 1};
    EXPECT_EQ(expectShiftedAgrees(*c.mask, square, t, c.originX, c.originY), c.refused);
    int32_t u[9] = {c.a, c.b, c.tx, c.c, c.d, c.ty, 0, 0, 1};
    expectTrialAgrees(*c.mask, trialSquare, u, c.originX, c.originY);
  }
}

}  // namespace
