// preProcess, isFingerDown and isFingerUp against a second reading of their
// definitions, written step by step from the text without the library's own
// helpers of these steps (repair, difference map, level normalisation,
// stretch, resampling, cover measures, the detection rules). Only the
// building blocks of other stages are shared: learnBackground,
// flatFieldCorrect, smoothImage, smooth5Tap, the spectral measures and the
// refresh. Both sides start from zero-filled states and get the same frames;
// every result, the repaired frame, the mode word and every state field
// must agree after each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alg_api.h"
#include "core/alg_image.h"
#include "features/smooth_image.h"
#include "frames/finger_detect.h"
#include "frames/flat_field.h"
#include "frames/frame_background.h"
#include "frames/preprocess.h"
#include "quality/mirror_smoothing.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"
#include "sim/sensor/finger_scene.h"
#include "fourier/enhanced_refresh.h"
#include "fourier/fourier_measures.h"
#include "testing/heap_checked_test.h"

namespace {

constexpr int32_t W = 80;
constexpr int32_t H = 80;
constexpr int32_t N = W * H;

// ---- The second reading ----------------------------------------------------

namespace reading {

// The counter lives outside the state and outlasts a sequence. Each sequence starts with an
// initialisation, which resets it, so counts do not leak from one run into the next.
int32_t quietFrames = 0;

void repair(uint16_t* f, int32_t h, int32_t w) {
  if (w - 1 > 1 && h >= 2) {
    for (int32_t x = 1; x <= w - 2; ++x) {
      f[x] = f[w + x];
      f[(h - 1) * w + x] = f[(h - 2) * w + x];
    }
  }
  // This pass must follow the one above: it covers all rows, so the corners copy neighbours in the
  // top and bottom rows that are already repaired.
  if (w >= 2) {
    for (int32_t y = 0; y < h; ++y) {
      f[y * w] = f[y * w + 1];
      f[y * w + w - 1] = f[y * w + w - 2];
    }
  }
  for (int32_t r : {19, 39, 59}) {
    // A row without a row below it cannot be averaged: at a height of 40, row 39 would be skipped
    // and row 19 still repaired.
    if (r + 1 >= h) continue;
    for (int32_t x = 0; x < w; ++x) {
      f[r * w + x] = static_cast<uint16_t>((f[(r - 1) * w + x] + f[(r + 1) * w + x]) >> 1);
    }
  }
}

int32_t level(const uint16_t* f) {
  // 32 bits are enough: 6400 samples of 65535 add up to 419,424,000.
  int32_t sum = 0;
  for (int32_t i = 0; i < N; ++i) sum += f[i];
  return (sum / N) >> 4;
}

void diffMap(const uint16_t* f, PreProcessState* s) {
  for (int32_t i = 0; i < N; ++i) {
    // The sample is read as signed 16-bit, so 60000 counts as -5536. After the shift only the low
    // eight bits are kept: a difference of 300 is stored as 18, and one of 4096 as 0.
    const int32_t d = std::abs(static_cast<int32_t>(s->background[i]) - static_cast<int16_t>(f[i]));
    s->diffMap[i] = static_cast<uint8_t>(d >> 4);
  }
}

void normRows(const uint16_t* src, uint16_t* dst) {
  // Reading from a copy allows src and dst to be the same buffer, which preProcessRead relies on
  // when it normalises rows in place.
  std::vector<uint16_t> t(src, src + N);
  for (int32_t y = 0; y < H; ++y) {
    uint32_t sum = 0;
    for (int32_t x = 0; x < W; ++x) sum += t[y * W + x];
    const uint32_t mean = sum / 80;
    // The arithmetic is unsigned and is cut to 16 bits at the end, which gives the same bits as a
    // signed calculation: 100 in a row of mean 6000 becomes 64636, that is -900 modulo 65536.
    for (int32_t x = 0; x < W; ++x) dst[y * W + x] = static_cast<uint16_t>(t[y * W + x] + 5000 - mean);
  }
}

void normCols(const uint16_t* src, uint16_t* dst) {
  std::vector<uint16_t> t(src, src + N);
  for (int32_t x = 0; x < W; ++x) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < H; ++y) sum += t[y * W + x];
    const uint32_t mean = sum / 80;
    for (int32_t y = 0; y < H; ++y) dst[y * W + x] = static_cast<uint16_t>(t[y * W + x] + 5000 - mean);
  }
}

void stretch(const uint16_t* frame, const int16_t* bg, const uint16_t* src, uint8_t* dst, int32_t h, int32_t w,
             bool white) {
  std::vector<uint16_t> hiA(h * w), loA(h * w);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The starting values are the opposite extremes of the 16-bit range, so the first sample
      // visited replaces both. The pixel itself lies on both arms, so lo ≤ src ≤ hi holds at each
      // position.
      uint16_t hi = 0, lo = 65535;
      for (int32_t yy = std::max(0, y - 5); yy <= std::min(h - 1, y + 5); ++yy) {
        hi = std::max(hi, src[yy * w + x]);
        lo = std::min(lo, src[yy * w + x]);
      }
      for (int32_t xx = std::max(0, x - 5); xx <= std::min(w - 1, x + 5); ++xx) {
        hi = std::max(hi, src[y * w + xx]);
        lo = std::min(lo, src[y * w + xx]);
      }
      hiA[y * w + x] = hi;
      loA[y * w + x] = lo;
    }
  }
  int32_t sum = 0, count = 0;
  for (int32_t i = 0; i < h * w; ++i) {
    // Here the frame sample is taken as unsigned, unlike in diffMap, so the two differences
    // disagree for samples above 32767.
    const int32_t d = std::abs(bg[i] - static_cast<int32_t>(frame[i]));
    if (d > 80) {
      sum += d;
      ++count;
    }
  }
  // The test for zero avoids a division when no pixel differs by more than 80. Both divisions
  // truncate, in this order: a sum of 1499 over 3 pixels gives 499 and then 99.
  const int32_t floorT = count == 0 ? 0 : (sum / count) / 5;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t r0 = std::max(y - 1, 0), r1 = std::min(y + 2, h);
      const int32_t c0 = std::max(x - 1, 0), c1 = std::min(x + 2, w);
      uint16_t upper = 65535, lower = 0;
      // upper takes the smallest local maximum and lower the largest local minimum along both
      // diagonals, which narrows the range used to stretch the pixel. The second loop runs upwards
      // from the last row in range.
      for (int32_t r = r0, c = c0; r < r1 && c < c1; ++r, ++c) {
        upper = std::min(upper, hiA[r * w + c]);
        lower = std::max(lower, loA[r * w + c]);
      }
      for (int32_t r = r1 - 1, c = c0; r >= r0 && c < c1; --r, ++c) {
        upper = std::min(upper, hiA[r * w + c]);
        lower = std::max(lower, loA[r * w + c]);
      }
      const int32_t i = y * w + x;
      // The product stays within 32 bits, since 65535 × 255 is 16,711,425. Equal bounds skip the
      // division and give 255, which is written as 0.
      int32_t s = upper == lower ? 255 : ((src[i] - lower) * 255) / (upper - lower);
      // This overrides the stretched value, even the 255 of a flat neighbourhood: a pixel this
      // close to the background ends up as 255 in dst.
      if (std::abs(bg[i] - static_cast<int32_t>(frame[i])) < floorT) s = 0;
      dst[i] = (white && frame[i] == 4095) || s < 0 ? 255 : static_cast<uint8_t>(255 - std::min(s, 255));
    }
  }
}

// S(x): kernel 7 of the smoothing engine, in place.
void smooth7(uint16_t* img) {
  AlgImage a{W, H, W * 2, N * 2, 2, img};
  // A failed ASSERT only leaves this function, and it needs a void return type; the caller goes
  // on, and the recorded failure ends the run later in runBoth.
  ASSERT_TRUE(smoothImage(&a, &a, makePoint(-1, -1), 7));
}

bool baselineMode(int32_t m) { return m == 0 || m == -1 || m == 3; }

bool sparse(const uint16_t* f) {
  int32_t zeros = 0;
  for (int32_t i = 0; i < N; ++i) zeros += f[i] == 0;
  return zeros >= 3264;
}

void resampled(const uint16_t* f, uint8_t* dst) {
  std::vector<uint16_t> wide(N);
  // The inner cast drops bits above the twelfth before the scaling by 256: 4095 gives 255 × 256,
  // while 4096 gives 0.
  for (int32_t i = 0; i < N; ++i) wide[i] = static_cast<uint16_t>(static_cast<uint8_t>(f[i] >> 4) * 256);
  ASSERT_TRUE(smooth5Tap(wide.data(), H, W));
  for (int32_t r = 0; r < 64; ++r) {
    // Each output pixel takes one smoothed sample without interpolation, and the shift by 8 undoes
    // the scaling above. Column 1 reads input column 1, column 4 reads column 5.
    for (int32_t c = 0; c < 64; ++c) dst[r * 64 + c] = static_cast<uint8_t>(wide[((r * 80) >> 6) * W + ((c * 80) >> 6)] >> 8);
  }
}

int32_t cover32(PreProcessState* s, const uint16_t* f, const int32_t* mode, int32_t threshold) {
  // A sparse frame reports no finger and leaves the baselines alone, even in a baseline mode.
  if (sparse(f)) return 0;
  uint8_t img[64 * 64];
  resampled(f, img);
  int32_t m[4];
  for (int32_t q = 0; q < 4; ++q) {
    uint8_t quad[32 * 32];
    // The quadrant's origin in the 64 × 64 image: q = 3 starts at row 32, column 32.
    const int32_t r0 = q / 2 * 32, c0 = q % 2 * 32;
    for (int32_t r = 0; r < 32; ++r) std::memcpy(quad + r * 32, img + (r0 + r) * 64 + c0, 32);
    AlgImage a{32, 32, 32, 1024, 1, quad};
    spectrum32Measure(&a, &m[q]);
  }
  if (baselineMode(*mode)) {
    std::memcpy(s->quadBaseline, m, sizeof m);
    return 0;
  }
  int32_t changed = 0;
  // The differences are signed, so a falling measure never counts. With threshold 40, rises of 41,
  // 50, 40 and -90 give changed = 2 and the answer 135.
  for (int32_t q = 0; q < 4; ++q) changed += m[q] - s->quadBaseline[q] > threshold;
  return changed >= 2 ? 135 : 0;
}

int32_t cover64(PreProcessState* s, const uint16_t* f, const int32_t* mode) {
  if (sparse(f)) return 0;
  uint8_t img[64 * 64];
  resampled(f, img);
  AlgImage a{64, 64, 64, 4096, 1, img};
  int32_t m = 0;
  spectrum64Measure(&a, &m);
  if (baselineMode(*mode)) {
    s->baseline64 = m;
    return 0;
  }
  // delta64 is stored whatever the answer is, since fingerUp tests it in both directions while the
  // return value reports only a rise above 10.
  s->delta64 = m - s->baseline64;
  return s->delta64 > 10 ? 135 : 0;
}

int32_t preProcessRead(uint16_t* frame, int32_t bytes, PreProcessState* s, int32_t flags, int32_t* mode,
                   int32_t changeThreshold, int32_t refresh) {
  // The arguments are checked before the repair, so a rejected call changes neither frame nor
  // state. 12800 bytes are 6400 samples of two bytes.
  if (frame == nullptr || s == nullptr || mode == nullptr || bytes < 12800) return 133;
  const bool invert = (flags & 1) != 0, offset = (flags & 2) != 0, unsmoothed = (flags & 4) != 0;
  repair(frame, H, W);
  std::vector<uint16_t> work(frame, frame + N);
  const int32_t m = *mode;
  if (m == 0 || m == -1 || m == 3 || m == 2) {
    s->meanLevel = level(work.data());
    s->upMargin = 8;
    s->responseCount = 0;
    s->learnCount = 0;
    // Only modes 0 and -1 set convergence. Modes 2 and 3 keep it, so a re-initialisation started
    // by detection does not lose the detection stage.
    if (m == 0) s->convergence = 0;
    if (m == -1) s->convergence = 1;
    // The cover measures must run while the mode word still holds the initialisation mode. Once it
    // is 1 they would compare with the old baselines instead of storing new ones.
    if (m != 2) {
      cover32(s, frame, mode, 40);
      cover64(s, frame, mode);
    }
    // The maps are reset before learnBackground, so learning starts from the same values whatever
    // the state held before.
    for (int32_t i = 0; i < N; ++i) {
      s->gainMap[i] = 8192;
      s->background[i] = 0;
      s->diffMap[i] = 0;
    }
    learnBackground(work.data(), s, invert, offset);
    *mode = 1;
    quietFrames = 0;
    return 0;
  }
  diffMap(frame, s);
  flatFieldCorrect(work.data(), s, invert, offset);
  std::vector<uint16_t> t(N);
  if (unsmoothed) {
    stretch(work.data(), s->background, s->corrected, s->enhanced, H, W, true);
    normCols(s->corrected, t.data());
    stretch(work.data(), s->background, t.data(), s->enhancedNorm, H, W, true);
  } else {
    t.assign(s->corrected, s->corrected + N);
    smooth7(t.data());
    stretch(work.data(), s->background, t.data(), s->enhanced, H, W, true);
    // Up to a learnCount of 10 each frame rebuilds enhancedNorm. Beyond that this function no
    // longer writes it, and the row-normalised image goes to candidate instead, if a refresh is
    // asked for.
    if (s->learnCount <= 10) {
      normCols(s->corrected, t.data());
      // Columns are normalised first, then rows in place. The means are truncated, so swapping the
      // two passes could change low bits and break the exact match.
      normRows(t.data(), t.data());
      smooth7(t.data());
      stretch(work.data(), s->background, t.data(), s->enhancedNorm, H, W, true);
    } else if (refresh == 1) {
      normRows(s->corrected, t.data());
      smooth7(t.data());
      stretch(work.data(), s->background, t.data(), s->candidate, H, W, true);
    }
  }
  // changed is cleared on each normal frame, so a value from an earlier refresh cannot pass for a
  // result of this one.
  s->changed = 0;
  if (refresh == 1 && s->learnCount > 10 && !unsmoothed) refreshEnhanced(s->enhanced, s->candidate, changeThreshold, &s->changed);
  return 0;
}

int32_t fingerDown(uint16_t* frame, PreProcessState* s, int32_t* mode, int32_t confirmCount) {
  if (frame == nullptr || s == nullptr || mode == nullptr) return 129;
  repair(frame, H, W);
  const int32_t lv = level(frame);
  // At convergence 1 the quadrant measures alone decide; level drift and the quiet count play no
  // part.
  if (s->convergence == 1) return cover32(s, frame, mode, 40);
  const int32_t r = cover32(s, frame, mode, 40);
  cover64(s, frame, mode);
  if (r == 135) return 135;
  // With a learned level of 120, a frame at 131 starts a re-initialisation and one at 130 does
  // not. Levels above 220 are left out and fall through to the quiet count.
  if (lv - s->meanLevel > 10 && lv <= 220) {
    // The mode goes in through a local word, because preProcessRead sets it to 1 and the caller's
    // word must not change here.
    int32_t m = 3;
    preProcessRead(frame, 12800, s, 1, &m, 1000, 0);
    return 0;
  }
  if (s->convergence != 2 && quietFrames <= confirmCount) {
    ++quietFrames;
    // The state turns to 2 at the moment the count reaches confirmCount. Frames that report a
    // finger or re-initialise return earlier and do not add to the count.
    if (quietFrames == confirmCount) s->convergence = 2;
  }
  return 0;
}

int32_t fingerUp(uint16_t* frame, PreProcessState* s, int32_t* mode) {
  if (frame == nullptr || s == nullptr || mode == nullptr) return 129;
  repair(frame, H, W);
  const int32_t lv = level(frame);
  if (s->convergence == 1) {
    if (cover32(s, frame, mode, 20) == 135) return 135;
    if (lv > s->meanLevel + 4) {
      cover64(s, frame, mode);
      // The background is learned again only if the whole-frame measure is within 10 of its
      // baseline either way. Mode 2 then keeps the baselines that this comparison rests on.
      if (s->delta64 >= -10 && s->delta64 <= 10) {
        int32_t m = 2;
        preProcessRead(frame, 12800, s, 1, &m, 1000, 0);
      }
    }
    return 0;
  }
  if (cover32(s, frame, mode, 20) == 135) return 135;
  cover64(s, frame, mode);
  // The measure has moved by more than 10, so the call ends without changing convergence. A
  // brighter frame of level at most 220 first renews the background and the baselines.
  if (s->delta64 < -10 || s->delta64 > 10) {
    if (s->meanLevel < lv && lv <= 220) {
      int32_t m = 3;
      preProcessRead(frame, 12800, s, 1, &m, 1000, 0);
    }
    return 0;
  }
  // With a learned level of 120 and the margin of 8, a frame at 111 returns here while one at 112
  // goes on.
  if (s->meanLevel - lv > s->upMargin) return 0;
  if (s->meanLevel < lv) {
    int32_t m = 3;
    preProcessRead(frame, 12800, s, 1, &m, 1000, 0);
  }
  // This comes after the possible re-initialisation; mode 3 does not touch convergence, so the
  // value 1 is what remains in either case.
  s->convergence = 1;
  return 0;
}

}  // namespace reading

// ---- Comparison --------------------------------------------------------------

struct Side {
  std::unique_ptr<PreProcessState> state = std::make_unique<PreProcessState>();
  int32_t mode = 0;
};

template <typename T, size_t K>
::testing::AssertionResult sameArray(const char* name, const T (&a)[K], const T (&b)[K]) {
  for (size_t i = 0; i < K; ++i) {
    if (a[i] != b[i]) {
      // The unary plus promotes 8-bit elements to int, so they are printed as numbers and not as
      // characters. Only the first mismatch is reported, which keeps a failing map of 6400 values
      // readable.
      return ::testing::AssertionFailure() << name << "[" << i << "]: library " << +a[i] << ", reading " << +b[i];
    }
  }
  return ::testing::AssertionSuccess();
}

void expectSameState(const PreProcessState& a, const PreProcessState& b, const std::string& where) {
  // The trace adds the step to each failure message below. These are EXPECT checks, so one bad
  // step lists all the fields that differ.
  SCOPED_TRACE(where);
  EXPECT_EQ(a.responseCount, b.responseCount);
  EXPECT_EQ(a.learnCount, b.learnCount);
  EXPECT_EQ(a.changed, b.changed);
  EXPECT_EQ(a.meanLevel, b.meanLevel);
  EXPECT_EQ(a.upMargin, b.upMargin);
  EXPECT_EQ(a.convergence, b.convergence);
  EXPECT_TRUE(sameArray("quadBaseline", a.quadBaseline, b.quadBaseline));
  EXPECT_EQ(a.baseline64, b.baseline64);
  EXPECT_EQ(a.delta64, b.delta64);
  EXPECT_TRUE(sameArray("enhanced", a.enhanced, b.enhanced));
  EXPECT_TRUE(sameArray("enhancedNorm", a.enhancedNorm, b.enhancedNorm));
  EXPECT_TRUE(sameArray("candidate", a.candidate, b.candidate));
  EXPECT_TRUE(sameArray("diffMap", a.diffMap, b.diffMap));
  EXPECT_TRUE(sameArray("gainMap", a.gainMap, b.gainMap));
  EXPECT_TRUE(sameArray("background", a.background, b.background));
  EXPECT_TRUE(sameArray("localGain", a.localGain, b.localGain));
  EXPECT_TRUE(sameArray("response", a.response, b.response));
  EXPECT_TRUE(sameArray("corrected", a.corrected, b.corrected));
}

enum class Call { kPreProcess, kDown, kUp };

struct Step {
  Call call;
  std::vector<uint16_t> frame;
  int32_t setMode;  // written to both mode words before the call; 1 leaves a normal frame
};

struct Sequence {
  std::string name;
  int32_t flags;
  int32_t changeThreshold;
  int32_t refresh;
  std::vector<Step> steps;
};

// Agreement alone would also hold if the interesting branches were never entered. These flags
// record which ones a group of runs reached, so the tests can require them at the end.
struct Paths {
  bool replaced = false;       // a refresh copied candidate into enhanced
  bool pastYoungModel = false; // a normal frame ran with learnCount above 10
  bool fingerReported = false;
  bool reinitialisedByDetection = false;
};

void runBoth(const Sequence& run, Paths& paths) {
  SCOPED_TRACE(run.name);
  Side lib, ref;
  for (size_t k = 0; k < run.steps.size(); ++k) {
    const Step& step = run.steps[k];
    // Both sides repair their frame in place, so each needs its own copy; the two are compared
    // afterwards.
    std::vector<uint16_t> fa = step.frame, fb = step.frame;
    // For a setMode of 1 nothing is written after the first step: the mode words carry over,
    // already set to 1 by the initialisation before.
    if (step.setMode != 1 || k == 0) lib.mode = ref.mode = step.setMode;
    const int32_t meanBefore = lib.state->meanLevel;
    int32_t ra = 0, rb = 0;
    switch (step.call) {
      case Call::kPreProcess:
        ra = preProcess(fa.data(), kRawFrameBytes, lib.state.get(), run.flags, &lib.mode, run.changeThreshold,
                        run.refresh);
        rb = reading::preProcessRead(fb.data(), 12800, ref.state.get(), run.flags, &ref.mode, run.changeThreshold,
                                 run.refresh);
        break;
      case Call::kDown:
        ra = isFingerDown(fa.data(), lib.state.get(), &lib.mode, 5);
        rb = reading::fingerDown(fb.data(), ref.state.get(), &ref.mode, 5);
        break;
      case Call::kUp:
        ra = isFingerUp(fa.data(), lib.state.get(), &lib.mode);
        rb = reading::fingerUp(fb.data(), ref.state.get(), &ref.mode);
        break;
    }
    const std::string where = "step " + std::to_string(k);
    // These checks end the run at once, because after a different result or mode the two sides
    // would follow different branches.
    ASSERT_EQ(ra, rb) << where;
    ASSERT_EQ(lib.mode, ref.mode) << where;
    ASSERT_TRUE(fa == fb) << where << ": repaired frames differ";
    expectSameState(*lib.state, *ref.state, where);
    // The EXPECT checks of the state do not stop the run by themselves. Going on from two
    // different states would only repeat the first mismatch at later steps.
    if (::testing::Test::HasFailure()) return;
    paths.replaced |= lib.state->changed == 2;
    paths.pastYoungModel |= step.call == Call::kPreProcess && step.setMode == 1 && lib.state->learnCount > 10;
    paths.fingerReported |= ra == ALG_FINGER_PRESENT;
    // A re-initialisation inside a detection call is noticed by its new meanLevel; one that
    // arrives at the same level does not set the flag.
    paths.reinitialisedByDetection |= step.call != Call::kPreProcess && lib.state->meanLevel != meanBefore;
  }
}

// ---- Frames ------------------------------------------------------------------

constexpr int32_t kLevel = 1920;

std::vector<uint16_t> sensorFrame(sim::sensor::FingerScene& scene, int32_t level, uint64_t seed) {
  std::vector<uint16_t> f(N);
  scene.render(level, seed, f.data());
  return f;
}

sim::finger::Impression touch(const sim::finger::MasterPrint& master, double dx, double coverage, uint64_t seed) {
  sim::finger::Touch t;
  t.center = {sim::finger::kMasterWidth / 2.0 + dx, sim::finger::kMasterHeight / 2.0};
  t.coverage = coverage;
  // The direction repeats every nine seeds, in steps of 0.7 from 0 to 5.6.
  t.edgeDirection = 0.7 * static_cast<double>(seed % 9);
  t.seed = seed;
  return sim::finger::renderImpression(master, t);
}

std::vector<uint16_t> randomFrame(std::mt19937& rng, uint32_t maxSample) {
  std::uniform_int_distribution<uint32_t> d(0, maxSample);
  std::vector<uint16_t> f(N);
  for (uint16_t& v : f) v = static_cast<uint16_t>(d(rng));
  return f;
}

// Horizontal bands of a badly read sensor: every other pair of rows lowered
// by `step`, which the row gain profile, smoothed over nine rows, keeps.
std::vector<uint16_t> banded(std::vector<uint16_t> f, int32_t step) {
  for (int32_t y = 0; y < H; ++y) {
    if ((y / 2) % 2 == 0) continue;
    // The difference is held at 0 before the cast, since a negative value would wrap to a bright
    // sample.
    for (int32_t x = 0; x < W; ++x) f[y * W + x] = static_cast<uint16_t>(std::max(0, f[y * W + x] - step));
  }
  return f;
}

// A sensor run: calibration frame, then `teaching` finger frames (each a
// slightly moved touch, banded by `bands` counts) with empty frames and
// re-initialisations mixed in, then a lift. Random frames go in on request.
Sequence sensorRun(const std::string& name, uint64_t seed, int32_t flags, int32_t changeThreshold, int32_t refresh,
                   int32_t teaching, bool withRandom, int32_t bands = 0) {
  sim::sensor::FingerScene scene(seed);
  const sim::finger::MasterPrint master = sim::finger::MasterPrint::generate(seed);
  std::mt19937 rng(static_cast<uint32_t>(seed));
  Sequence run{name, flags, changeThreshold, refresh, {}};
  run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel, 1), 0});
  run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel, 2), 1});
  for (int32_t k = 0; k < teaching; ++k) {
    // The touch moves through offsets 0, 2, 4, 6 and 8, and every seventh one covers only 0.6. The
    // seed depends on k, so no two touches of a run share it.
    scene.place(touch(master, 2.0 * (k % 5), k % 7 == 6 ? 0.6 : 1.0, seed * 100 + k));
    // Banding starts at k = 11, so the first eleven teaching frames are free of it and the bands
    // appear only in the later ones.
    run.steps.push_back({Call::kPreProcess, banded(sensorFrame(scene, kLevel, 10 + k), k > 10 ? bands : 0), 1});
    // After every fourth touch an empty frame is added, a little brighter each time: 9 counts
    // above kLevel at k = 3, 21 at k = 7.
    if (k % 4 == 3) {
      scene.lift();
      run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel + 3 * k, 500 + k), 1});
    }
  }
  if (withRandom) {
    run.steps.push_back({Call::kPreProcess, randomFrame(rng, 4095), 1});
    run.steps.push_back({Call::kPreProcess, randomFrame(rng, 65535), 1});
  }
  scene.lift();
  run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel, 900), 1});
  // Every re-initialisation mode in turn, each followed by a finger frame.
  scene.place(touch(master, 1.0, 1.0, seed + 77));
  for (int32_t m : {2, 3, -1, 0}) {
    run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel + 40, 950 + m), m});
    run.steps.push_back({Call::kPreProcess, sensorFrame(scene, kLevel, 960 + m), 1});
  }
  return run;
}

class PreprocessReading : public HeapCheckedTest {};

TEST_F(PreprocessReading, SensorSequencesMatchBitForBit) {
  // Fewer than ten teaching frames keep the young-model path; more reach
  // the refresh, which low thresholds make replace.
  const std::vector<Sequence> runs = {
      sensorRun("invert, few teaching frames", 11, 1, 700, 1, 6, false),
      sensorRun("invert, refresh at 700", 12, 1, 700, 1, 16, true),
      sensorRun("invert, refresh at 60", 13, 1, 60, 1, 16, false),
      sensorRun("invert, banded, refresh at 700", 21, 1, 700, 1, 18, false, 200),
      sensorRun("invert, lightly banded, refresh at 700", 22, 1, 700, 1, 18, false, 60),
      sensorRun("invert, refresh at 300", 14, 1, 300, 1, 16, true),
      sensorRun("invert, no refresh", 15, 1, 60, 0, 14, false),
      sensorRun("no flags", 16, 0, 300, 1, 14, true),
      sensorRun("offset mode, invert", 17, 3, 300, 1, 14, true),
      sensorRun("offset mode", 18, 2, 300, 1, 14, false),
      sensorRun("unsmoothed, invert", 19, 5, 60, 1, 14, true),
      sensorRun("unsmoothed, offset, invert", 20, 7, 60, 1, 12, false),
  };
  // One record serves all runs, so the checks at the end need only one of them to reach each path.
  Paths paths;
  for (const Sequence& run : runs) {
    runBoth(run, paths);
    // runBoth can only return from itself on a failure, so the loop has to check before it starts
    // the next sequence.
    if (HasFailure()) return;
  }
  EXPECT_TRUE(paths.pastYoungModel);
  EXPECT_TRUE(paths.replaced);
}

TEST_F(PreprocessReading, RandomFramesMatchBitForBit) {
  std::mt19937 rng(1234);
  Paths paths;
  for (int32_t flags : {0, 1, 2, 3, 4, 5}) {
    Sequence run{"random frames, flags " + std::to_string(flags), flags, 200, 1, {}};
    // Even flag values get samples over the full 16 bits, where signed readings and wrapping
    // matter; odd ones stay within 12 bits.
    const uint32_t maxSample = flags % 2 == 0 ? 65535 : 4095;
    run.steps.push_back({Call::kPreProcess, randomFrame(rng, maxSample), 0});
    for (int32_t k = 0; k < 16; ++k) run.steps.push_back({Call::kPreProcess, randomFrame(rng, maxSample), 1});
    runBoth(run, paths);
    if (HasFailure()) return;
  }
}

// Detection sequences: a calibration, quiet frames, drift, touches of
// several coverages, a moving finger, lifts, a flat dark object and random
// frames, each asked as finger-down or finger-up in the order the
// application would, with preProcess between.
TEST_F(PreprocessReading, DetectionSequencesMatchBitForBit) {
  Paths paths;
  for (uint64_t seed : {31u, 32u, 33u}) {
    sim::sensor::FingerScene scene(seed);
    const sim::finger::MasterPrint master = sim::finger::MasterPrint::generate(seed);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    Sequence run{"detection, sensor " + std::to_string(seed), 1, 700, 1, {}};
    uint64_t frameSeed = 1;
    // The lambda holds the scene by reference and renders at once, so each frame shows the finger
    // as placed at that point of the script. frameSeed advances with each call, so no two frames
    // share a seed.
    auto add = [&](Call call, int32_t level, int32_t setMode = 1) {
      run.steps.push_back({call, sensorFrame(scene, level, frameSeed++), setMode});
    };
    add(Call::kPreProcess, kLevel, 0);
    // Seven frames are more than the confirm count of 5 that runBoth passes, and they brighten by
    // only 12 counts in all, less than one level step of 16.
    for (int32_t k = 0; k < 7; ++k) add(Call::kDown, kLevel + 2 * k);
    for (int32_t k = 0; k < 6; ++k) add(Call::kDown, kLevel + 100 * k);  // drift brighter: re-initialises
    for (double coverage : {0.35, 0.5, 0.75, 1.0}) {
      scene.place(touch(master, 0, coverage, seed + 5));
      add(Call::kDown, kLevel);
      add(Call::kPreProcess, kLevel);
      add(Call::kUp, kLevel);
      scene.place(touch(master, 3, coverage, seed + 6));  // moved
      add(Call::kUp, kLevel);
      scene.lift();
      add(Call::kUp, kLevel);
      add(Call::kUp, kLevel + 90);  // finger gone, brighter: re-learns
      add(Call::kDown, kLevel);
    }
    scene.place(sim::finger::Impression{{}, std::vector<uint8_t>(N, 1), std::vector<float>(N, 0.6f), {}});
    add(Call::kDown, kLevel);
    add(Call::kUp, kLevel);
    scene.lift();
    add(Call::kPreProcess, kLevel, 0);  // a second initialisation converges again
    for (int32_t k = 0; k < 7; ++k) add(Call::kDown, kLevel);
    add(Call::kPreProcess, kLevel, 3);
    add(Call::kDown, kLevel);
    // Mode -1 sets convergence to 1, so the two calls that follow start in the branches for that
    // stage.
    add(Call::kPreProcess, kLevel, -1);
    add(Call::kUp, kLevel + 200);
    add(Call::kDown, kLevel);
    // The random frames alternate between the two questions, starting with finger-down, and keep
    // the mode word at 1.
    for (int32_t k = 0; k < 4; ++k) {
      run.steps.push_back({k % 2 == 0 ? Call::kDown : Call::kUp, randomFrame(rng, 4095), 1});
    }
    std::vector<uint16_t> zeros(N, 0);  // a mostly empty frame is never measured
    run.steps.push_back({Call::kDown, zeros, 1});
    run.steps.push_back({Call::kUp, zeros, 1});
    runBoth(run, paths);
    if (HasFailure()) return;
  }
  // The sequences must have reported a finger and re-initialised from within detection at least
  // once; otherwise the matches above would not have covered those branches.
  EXPECT_TRUE(paths.fingerReported);
  EXPECT_TRUE(paths.reinitialisedByDetection);
}

}  // namespace
