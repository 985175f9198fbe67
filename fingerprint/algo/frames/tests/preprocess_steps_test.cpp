// The per-pixel steps of preprocessing (repair, difference map, level
// normalisation, contrast stretch) and the 64 × 64 resample of detection,
// each against the literal model on pseudo-random and hand-made frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "frames/finger_detect_resample.h"
#include "frames/preprocess_steps.h"
#include "frames/preprocess_stretch.h"
#include "core/alg_image.h"
#include "testing/heap_checked_test.h"
#include "features/smooth_image.h"
#include "frames/tests/preprocess_model.h"

namespace {

namespace model = preprocess_model;

std::vector<uint16_t> randomSamples(uint32_t seed, int32_t count, uint16_t low, uint16_t high) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<uint16_t> v(count);
  for (uint16_t& s : v) s = static_cast<uint16_t>(value(random));
  return v;
}

class PreprocessStepsTest : public HeapCheckedTest {};

TEST_F(PreprocessStepsTest, RepairFrameMatchesTheModelOnFullFrames) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::vector<uint16_t> frame = randomSamples(seed, kFramePixels, 0, 4095);
    std::vector<uint16_t> expected = frame;
    model::repair(expected.data());
    repairFrame(frame.data(), kFrameHeight, kFrameWidth);
    EXPECT_EQ(frame, expected) << seed;
  }
  // The corners end with their diagonal neighbour's value; a fixed row is
  // the truncated mean of its neighbours.
  std::vector<uint16_t> frame(kFramePixels);
  for (int32_t i = 0; i < kFramePixels; ++i) frame[i] = static_cast<uint16_t>(i);
  repairFrame(frame.data(), kFrameHeight, kFrameWidth);
  EXPECT_EQ(frame[0], 81);
  EXPECT_EQ(frame[79], 80 + 78);
  EXPECT_EQ(frame[79 * 80], 78 * 80 + 1);
  EXPECT_EQ(frame[19 * 80 + 7], (18 * 80 + 7 + 20 * 80 + 7) >> 1);
  repairFrame(nullptr, kFrameHeight, kFrameWidth);
}

TEST_F(PreprocessStepsTest, RepairFrameWritesOnlyInsideSmallFrames) {
  struct Case {
    int32_t h, w;
    bool row19, row39, row59;
  };
  const Case cases[] = {
      {20, 80, false, false, false}, {21, 10, true, false, false}, {40, 80, true, false, false},
      {60, 80, true, true, false},   {61, 80, true, true, true},   {1, 1, false, false, false},
      {2, 2, false, false, false},   {3, 1, false, false, false},
  };
  constexpr uint16_t kGuard = 0xBEEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " x " << c.w);
    const int32_t pixels = c.h * c.w;
    std::vector<uint16_t> frame(pixels + 64, kGuard);
    for (int32_t i = 0; i < pixels; ++i) frame[i] = static_cast<uint16_t>((i * i * 7 + 3) % 4096);
    repairFrame(frame.data(), c.h, c.w);
    for (int32_t i = pixels; i < pixels + 64; ++i) ASSERT_EQ(frame[i], kGuard);
    const bool fixed[] = {c.row19, c.row39, c.row59};
    const int32_t rows[] = {19, 39, 59};
    for (int32_t k = 0; k < 3; ++k) {
      if (rows[k] >= c.h || c.w < 3) continue;
      const int32_t x = c.w / 2;
      // The neighbours as step 3 reads them (a last row already copied).
      const uint16_t mean =
          static_cast<uint16_t>((frame[(rows[k] - 1) * c.w + x] + frame[(rows[k] + 1) * c.w + x]) >> 1);
      EXPECT_EQ(frame[rows[k] * c.w + x] == mean, fixed[k]) << "row " << rows[k];
    }
  }
}

TEST_F(PreprocessStepsTest, BackgroundDiffReadsBothAsSigned16BitsAndKeepsTheLowByte) {
  struct Case {
    int16_t background;
    uint16_t frame;
    uint8_t expected;
  };
  const Case cases[] = {
      {100, 50, 3},        {50, 100, 3},   {0, 15, 0},  {0, 16, 1},
      {0, 4095, 255},      {0, 4096, 0},   // 4096 >> 4 = 256 wraps to 0
      {-2000, 2096, 0},    // offset-form background: 4096 again
      {0, 40000, 60},      // 40000 reads as −25536: 25536 >> 4 = 1596, low byte 60
  };
  auto state = std::make_unique<PreProcessState>();
  std::vector<uint16_t> frame(kFramePixels);
  for (size_t k = 0; k < std::size(cases); ++k) {
    state->background[k] = cases[k].background;
    frame[k] = cases[k].frame;
  }
  backgroundDiff(frame.data(), state.get());
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(state->diffMap[k], cases[k].expected) << k;

  std::vector<uint16_t> noisy = randomSamples(4, kFramePixels, 0, 65535);
  for (int32_t i = 0; i < kFramePixels; ++i) state->background[i] = static_cast<int16_t>(noisy[(i * 13) % kFramePixels]);
  auto expected = std::make_unique<PreProcessState>(*state);
  model::diff(noisy.data(), expected.get());
  backgroundDiff(noisy.data(), state.get());
  EXPECT_EQ(std::memcmp(state->diffMap, expected->diffMap, kFramePixels), 0);
  backgroundDiff(nullptr, state.get());
  backgroundDiff(noisy.data(), nullptr);
}

TEST_F(PreprocessStepsTest, LevelNormalisationShiftsEachLineTo5000ModuloTwoToThe16) {
  for (uint32_t seed : {5u, 6u}) {
    // Samples up to 65535 make the shift wrap.
    const std::vector<uint16_t> src = randomSamples(seed, kFramePixels, 0, seed == 5 ? 4095 : 65535);
    std::vector<uint16_t> rows(kFramePixels), cols(kFramePixels);
    normalizeRows(src.data(), rows.data());
    normalizeCols(src.data(), cols.data());
    EXPECT_EQ(rows, model::normRows(src));
    EXPECT_EQ(cols, model::normCols(src));
    std::vector<uint16_t> inPlace = src;
    normalizeCols(inPlace.data(), inPlace.data());
    normalizeRows(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, model::normRows(model::normCols(src)));
  }
  // A row of 0 and 159 has mean 79 (truncated): 5000 − 79 = 4921 is added.
  std::vector<uint16_t> src(kFramePixels, 0);
  src[1] = 159;
  std::vector<uint16_t> dst(kFramePixels);
  normalizeRows(src.data(), dst.data());
  EXPECT_EQ(dst[0], 4999);
  EXPECT_EQ(dst[1], 159 + 4999);
}

// A frame, background and source for the stretch.
struct StretchInput {
  std::vector<uint16_t> frame, src;
  std::vector<int16_t> background;
};

StretchInput stretchInput(uint32_t seed, uint16_t srcHigh) {
  StretchInput in{randomSamples(seed, kFramePixels, 1000, 2400), randomSamples(seed + 100, kFramePixels, 0, srcHigh),
                  std::vector<int16_t>(kFramePixels)};
  const std::vector<uint16_t> bg = randomSamples(seed + 200, kFramePixels, 1800, 2000);
  for (int32_t i = 0; i < kFramePixels; ++i) in.background[i] = static_cast<int16_t>(bg[i]);
  return in;
}

TEST_F(PreprocessStepsTest, StretchMatchesTheModel) {
  struct Case {
    uint32_t seed;
    uint16_t srcHigh;
    int32_t h, w;
    bool white;
    bool saturate;
  };
  const Case cases[] = {
      {7, 4000, 80, 80, true, false},   {8, 65535, 80, 80, true, false}, {9, 300, 80, 80, true, true},
      {10, 3000, 80, 80, false, true},  {11, 3000, 13, 37, true, false}, {12, 3000, 1, 80, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    StretchInput in = stretchInput(c.seed, c.srcHigh);
    if (c.saturate)
      for (int32_t i = 0; i < kFramePixels; i += 17) in.frame[i] = kSaturatedSample;
    std::vector<uint8_t> got(kFramePixels, 0x5A), expected(kFramePixels, 0x5A);
    std::vector<uint16_t> envelope(2 * kFramePixels);
    stretchToU8(in.frame.data(), in.background.data(), in.src.data(), got.data(), c.h, c.w, c.white, envelope.data());
    model::stretch(in.frame.data(), in.background.data(), in.src, expected.data(), c.h, c.w, c.white);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(PreprocessStepsTest, StretchOfAFlatSourceIsBlackExceptWithinTheNoiseFloor) {
  std::vector<uint16_t> frame(kFramePixels, 1000), src(kFramePixels, 777);
  std::vector<int16_t> background(kFramePixels, 1000);
  // Differences of 500 give a noise floor of 100: a pixel 99 from the
  // background is white, one 100 from it black, and 4095 is white.
  for (int32_t i = 0; i < kFramePixels / 2; ++i) frame[i] = 500;
  frame[kFramePixels - 1] = 901;
  frame[kFramePixels - 2] = 900;
  frame[kFramePixels - 3] = kSaturatedSample;
  std::vector<uint8_t> out(kFramePixels);
  std::vector<uint16_t> envelope(2 * kFramePixels);
  stretchToU8(frame.data(), background.data(), src.data(), out.data(), 80, 80, true, envelope.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[kFramePixels - 1], 255);
  EXPECT_EQ(out[kFramePixels - 2], 0);
  EXPECT_EQ(out[kFramePixels - 3], 255);
  EXPECT_EQ(out[kFramePixels - 4], 255);  // equal to the background
}

// Arithmetic that looks odd but is kept on purpose, one row each: what a
// step stores and the value it is expected to give.
TEST_F(PreprocessStepsTest, DeliberateArithmeticIsKept) {
  auto state = std::make_unique<PreProcessState>();
  std::vector<uint16_t> frame(kFramePixels, 0);
  // diffMap keeps the low 8 bits: a difference of 4096 stores 0, 4111 stores 0, 4112 stores 1.
  state->background[0] = 0, frame[0] = 4096;
  state->background[1] = 0, frame[1] = 4112;
  backgroundDiff(frame.data(), state.get());

  // A level shift below 0 wraps through 16 bits, and the frame smoothing
  // then reads the wrapped sample as a large unsigned value: row 0 holds
  // one 0 among samples of 6000, mean 5925, so the 0 becomes 65536 − 925.
  std::vector<uint16_t> rows(kFramePixels, 5000);
  for (int32_t x = 0; x < kFrameWidth; ++x) rows[x] = x == 40 ? 0 : 6000;
  normalizeRows(rows.data(), rows.data());
  std::vector<uint16_t> smoothed = rows;
  AlgImage image;
  initImageHeader(&image, kFrameWidth, kFrameHeight, 2);
  image.data = smoothed.data();
  smoothImage(&image, &image, makePoint(-1, -1), kFrameKernel);

  // The stretch substitutes 255 for s where the envelope span is 0, and a
  // noise floor of 0 where no pixel leaves the background by more than 80
  // (so no pixel is forced white): a 3 × 1 image 0, 1000, 0 spans 0 .. 1000.
  const uint16_t raw[3] = {1000, 1000, 1000};
  const int16_t background[3] = {1000, 1000, 1000};
  const uint16_t src[3] = {0, 1000, 0};
  uint8_t stretched[3];
  uint16_t envelope[6];
  stretchToU8(raw, background, src, stretched, 1, 3, true, envelope);
  const uint16_t flatSrc[3] = {7, 7, 7};
  uint8_t flat[3];
  stretchToU8(raw, background, flatSrc, flat, 1, 3, true, envelope);

  struct Row {
    const char* what;
    int64_t got, expected;
  };
  const Row table[] = {
      {"diffMap of 4096 wraps to 0", state->diffMap[0], 0},
      {"diffMap of 4112 wraps to 1", state->diffMap[1], 1},
      {"row level shift below 0 wraps", rows[40], 65536 - 925},
      {"other samples shift by −925", rows[0], 6000 - 925},
      // Read as signed (−925) it would smooth darker than its neighbours.
      {"the smoother reads the wrapped sample as unsigned", smoothed[40] > rows[39], 1},
      {"envelope span 0: s = 255, black", flat[1], 0},
      {"cross and diagonals of 0, 1000, 0: envelope 1000 .. 0", stretched[1], 0},
      {"its low edge pixel: s = 0, white", stretched[0], 255},
  };
  for (const Row& r : table) EXPECT_EQ(r.got, r.expected) << r.what;
}

TEST_F(PreprocessStepsTest, Resample64MatchesTheModel) {
  for (uint32_t seed : {13u, 14u}) {
    const std::vector<uint16_t> wide = randomSamples(seed, kFramePixels, 0, 255);
    const std::vector<uint8_t> src(wide.begin(), wide.end());
    std::vector<uint8_t> dst(kResampledPixels);
    ASSERT_TRUE(resample64(src.data(), dst.data(), kFrameHeight, kFrameWidth));
    EXPECT_EQ(dst, model::resample(src));
  }
  // Constant input stays constant: the kernel sums to 256 and 255 × 256
  // passes both shifts exactly.
  const std::vector<uint8_t> white(kFramePixels, 255);
  std::vector<uint8_t> dst(kResampledPixels);
  ASSERT_TRUE(resample64(white.data(), dst.data(), kFrameHeight, kFrameWidth));
  EXPECT_EQ(dst, std::vector<uint8_t>(kResampledPixels, 255));

  std::vector<uint8_t> untouched(kResampledPixels, 9);
  test_allocator::failAllocation(1);
  EXPECT_FALSE(resample64(white.data(), untouched.data(), kFrameHeight, kFrameWidth));
  EXPECT_EQ(untouched, std::vector<uint8_t>(kResampledPixels, 9));
}

}  // namespace
