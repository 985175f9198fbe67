// Flat-field correction against a literal 64-bit model of its steps, over
// sequences of teaching and non-teaching frames, with the worked cases and
// the boundaries of every acceptance window, count limit and clamp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/alg_image.h"
#include "frames/flat_field.h"
#include "frames/gain_profile.h"
#include "testing/heap_checked_test.h"
#include "features/smooth_image.h"

namespace {

int64_t floorHalf(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF)); }
int64_t divOr(int64_t d, int64_t g) { return g == 0 ? d : (d + floorHalf(g)) / g; }
int64_t floorShift13(int64_t v) { return v >= 0 ? v / 8192 : -((-v + 8191) / 8192); }

int16_t med3(int16_t a, int16_t b, int16_t c) {
  std::array<int16_t, 3> v{a, b, c};
  std::nth_element(v.begin(), v.begin() + 1, v.end());
  return v[1];
}

// What one frame observably did, besides the state.
struct Trace {
  bool taught = false;
  std::vector<int32_t> rel;  // localGain candidates (teaching frames)
  std::vector<int32_t> v;    // response candidates (teaching frames)
  std::vector<int64_t> quotient;  // corrected before the 16-bit clamp
};

// The steps written out one by one, every intermediate in 64 bits with the
// stated truncations made explicit. The row/column profile and the
// smoothing are the library's own (tested on their own).
Trace referenceCorrect(const uint16_t* frame, PreProcessState& s, bool invert, bool offsetMode) {
  Trace trace;
  const int N = kFramePixels;
  std::vector<int64_t> d(N);
  for (int i = 0; i < N; ++i) d[i] = (int64_t{frame[i]} - s.background[i]) * 8192;
  if (s.responseCount == 0) {
    for (int i = 0; i < N; ++i) s.gainMap[i] = 8192, s.localGain[i] = 8192, s.response[i] = 0;
    s.learnCount = 0;
  }
  std::vector<int16_t> p(N);
  gainProfile(frame, p.data(), s.background);
  if (invert)
    for (auto& v : p) v = low16(-int64_t{v});
  int changed = 0;
  for (int i = 0; i < N; ++i) {
    const int64_t delta = int64_t{frame[i]} - s.background[i];
    if (!offsetMode ? (delta > 100 || delta < -100) : invert ? frame[i] <= 4084 : frame[i] >= 11) ++changed;
  }
  auto q13 = [&](int i) { return floorShift13(int64_t{p[i]} * static_cast<int16_t>(s.gainMap[i]) + 4096); };
  auto gain = [&](int i) { return low16(floorShift13(int64_t{s.localGain[i]} * q13(i) + 4096)); };
  std::vector<int16_t> g(N);
  if (changed <= 5125) {
    for (int i = 0; i < N; ++i) g[i] = gain(i);
  } else {
    trace.taught = true;
    std::vector<int16_t> t(N), m(N);
    for (int i = 0; i < N; ++i) t[i] = low16(divOr(d[i], p[i]));
    m = t;
    for (int y = 1; y < 79; ++y)
      for (int x = 1; x < 79; ++x) {
        int16_t r[3];
        for (int k = 0; k < 3; ++k) {
          const int16_t* row = &t[(y - 1 + k) * 80];
          r[k] = med3(row[x - 1], row[x], row[x + 1]);
        }
        m[y * 80 + x] = med3(r[0], r[1], r[2]);
      }
    for (int i = 0; i < N; ++i)
      if (std::abs(t[i] - m[i]) > 600 && t[i] != 0 && m[i] != 0)
        p[i] = low16((int64_t{p[i]} * t[i] + floorHalf(m[i])) / m[i]);
    std::vector<int64_t> ratio(N);
    std::vector<uint16_t> corr(N);
    int64_t ratioSum = 0;
    for (int i = 0; i < N; ++i) {
      ratio[i] = divOr(d[i], p[i]);
      ratioSum += ratio[i];
      corr[i] = static_cast<uint16_t>(low16(divOr(d[i], q13(i))));
    }
    const int64_t meanRatio = (ratioSum + 3200) / 6400;
    const int64_t scale = meanRatio == 0 ? 8192 : (16384000 + floorHalf(meanRatio)) / meanRatio;
    std::vector<uint16_t> sm = corr;
    AlgImage img;
    initImageHeader(&img, 80, 80, 2);
    img.data = sm.data();
    smoothImage(&img, &img, makePoint(-1, -1), 7);
    const uint32_t n = static_cast<uint32_t>(s.learnCount);
    if (n == 0)
      for (auto& v : s.localGain) v = 8192;
    trace.rel.resize(N);
    for (int i = 0; i < N; ++i) {
      const int64_t si = static_cast<int16_t>(sm[i]);
      const int64_t ci = static_cast<int16_t>(corr[i]);
      const int64_t rel = si == 0 ? 8192 : (floorHalf(si) + ci * 8192) / si;
      trace.rel[i] = static_cast<int32_t>(rel);
      if (rel >= 7865 && rel <= 8519)
        s.localGain[i] = low16((n * static_cast<uint32_t>(int32_t{s.localGain[i]}) + static_cast<uint32_t>(rel) +
                                (n + 1) / 2) / (n + 1));
    }
    s.learnCount = std::min<int32_t>(s.learnCount + 1, 30);
    for (int i = 0; i < N; ++i) g[i] = gain(i);
    const uint32_t count = static_cast<uint32_t>(s.responseCount);
    int64_t R = 0;
    trace.v.resize(N);
    for (int i = 0; i < N; ++i) {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(floorShift13(scale * ratio[i] + 4096))));
      trace.v[i] = v;
      if (v >= 401 && v <= 3599)
        s.response[i] = low16((count * static_cast<uint32_t>(int32_t{s.response[i]}) + static_cast<uint32_t>(v) +
                               (count + 1) / 2) / (count + 1));
      R += s.response[i];
    }
    s.responseCount = std::min<int32_t>(s.responseCount + 1, 400);
    if (s.responseCount >= 8) {
      const int64_t meanResp = (R + 3200) / 6400;
      for (int i = 0; i < N; ++i) {
        const int64_t r = int64_t{s.response[i]} * 8192;
        s.gainMap[i] = static_cast<uint16_t>(low16(meanResp == 0 ? r : (floorHalf(meanResp) + r) / meanResp));
      }
    }
  }
  trace.quotient.resize(N);
  for (int i = 0; i < N; ++i) {
    const int64_t c = g[i] == 0 ? d[i] : (floorHalf(g[i]) + d[i]) / g[i];
    trace.quotient[i] = c;
    const int16_t low = low16(c);
    s.corrected[i] = low < 0 ? 0 : static_cast<uint16_t>(low);
  }
  return trace;
}

// An evenly pressed frame: the background lowered by depth ± jitter.
std::vector<uint16_t> evenFrame(const std::vector<int16_t>& background, int32_t depth, int32_t jitter,
                                std::mt19937& random) {
  std::uniform_int_distribution<int32_t> spread(-jitter, jitter);
  std::vector<uint16_t> frame(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i)
    frame[i] = static_cast<uint16_t>(std::clamp(background[i] - depth + spread(random), 0, 4095));
  return frame;
}

bool sameState(const PreProcessState& a, const PreProcessState& b) {
  return std::memcmp(&a, &b, sizeof(PreProcessState)) == 0;
}

// A finger-like frame: the background minus depth × (a ridge pattern with
// noise), in 12 bits; depth 0 gives the background with noise only.
std::vector<uint16_t> fingerFrame(const std::vector<int16_t>& background, int32_t depth, int32_t noise,
                                  std::mt19937& random) {
  std::uniform_int_distribution<int32_t> jitter(-noise, noise);
  std::vector<uint16_t> frame(kFramePixels);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const int32_t ridge = ((x + 2 * y) / 4) % 2 == 0 ? depth : depth / 3;
      const int32_t v = background[y * 80 + x] - ridge + jitter(random);
      frame[y * 80 + x] = static_cast<uint16_t>(std::clamp(v, 0, 4095));
    }
  return frame;
}

class FlatFieldTest : public HeapCheckedTest {
 protected:
  void SetUp() override {
    HeapCheckedTest::SetUp();
    resetState();
  }

  // A state of arbitrary contents with a background and an empty model.
  void resetState() {
    std::memset(state_.get(), 0xA5, sizeof(PreProcessState));  // no initial contents needed
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> level(1700, 2100);
    for (auto& v : state_->background) v = static_cast<int16_t>(level(random));
    state_->responseCount = 0;
  }

  // Runs the library and the model on copies of the current state and
  // expects the same result; the library's state is kept.
  Trace step(const std::vector<uint16_t>& frame, bool invert = true, bool offsetMode = false) {
    *expected_ = *state_;
    const Trace trace = referenceCorrect(frame.data(), *expected_, invert, offsetMode);
    EXPECT_EQ(flatFieldCorrect(frame.data(), state_.get(), invert, offsetMode), 1);
    EXPECT_TRUE(sameState(*state_, *expected_)) << "state differs from the model";
    return trace;
  }

  std::unique_ptr<PreProcessState> state_ = std::make_unique<PreProcessState>();
  std::unique_ptr<PreProcessState> expected_ = std::make_unique<PreProcessState>();
};

TEST_F(FlatFieldTest, FrameEqualToTheBackgroundStartsTheModelAndCorrectsToZero) {
  std::vector<uint16_t> frame(state_->background, state_->background + kFramePixels);
  step(frame, false, false);
  for (int i = 0; i < kFramePixels; ++i) {
    ASSERT_EQ(state_->corrected[i], 0) << i;
    ASSERT_EQ(state_->gainMap[i], 8192) << i;
    ASSERT_EQ(state_->localGain[i], 8192) << i;
    ASSERT_EQ(state_->response[i], 0) << i;
  }
  EXPECT_EQ(state_->responseCount, 0);
  EXPECT_EQ(state_->learnCount, 0);
}

TEST_F(FlatFieldTest, MatchesTheModelOverSequencesOfFrames) {
  struct Case {
    const char* name;
    bool invert, offsetMode;
    int32_t depth, noise;
  };
  const Case cases[] = {
      {"inverted finger frames", true, false, 600, 8},
      {"shallow noisy fingers", true, false, 450, 40},
      {"not inverted (profile kept positive)", false, false, 600, 8},
      {"offset mode, inverted", true, true, 600, 8},
      {"deep fingers, defects pulled to their medians", true, false, 1500, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetState();
    std::mt19937 random(5);
    std::vector<int16_t> background(state_->background, state_->background + kFramePixels);
    int32_t taught = 0;
    for (int frameIndex = 0; frameIndex < 14; ++frameIndex) {
      // Every fifth frame has no finger and teaches nothing.
      const int32_t depth = frameIndex % 5 == 4 ? 0 : c.depth;
      const std::vector<uint16_t> frame = fingerFrame(background, depth, c.noise, random);
      if (step(frame, c.invert, c.offsetMode).taught) ++taught;
    }
    EXPECT_EQ(state_->responseCount, taught);
    EXPECT_GE(taught, 8);  // far enough for gainMap to follow the responses
  }
}

TEST_F(FlatFieldTest, TeachesFromMoreThan5125ChangedPixels) {
  // Raw background form: a pixel changed by 101 counts. The first 5125 or
  // 5126 pixels are lowered by 200, the rest by 0.
  for (const int32_t count : {5125, 5126}) {
    resetState();
    std::vector<uint16_t> frame(state_->background, state_->background + kFramePixels);
    for (int32_t i = 0; i < count; ++i) frame[i] = static_cast<uint16_t>(frame[i] - 200);
    const Trace trace = step(frame);
    EXPECT_EQ(trace.taught, count == 5126) << count;
    EXPECT_EQ(state_->responseCount, count == 5126 ? 1 : 0) << count;
    EXPECT_EQ(state_->learnCount, count == 5126 ? 1 : 0) << count;
  }
}

TEST_F(FlatFieldTest, GainMapFollowsTheResponsesFromTheEighthFrame) {
  std::mt19937 random(2);
  std::vector<int16_t> background(state_->background, state_->background + kFramePixels);
  // A frame equal to the background starts the model without teaching it.
  step(std::vector<uint16_t>(background.begin(), background.end()));
  for (int32_t k = 1; k <= 9; ++k) {
    const std::vector<uint16_t> before(state_->gainMap, state_->gainMap + kFramePixels);
    ASSERT_TRUE(step(fingerFrame(background, 700, 30, random)).taught);
    ASSERT_EQ(state_->responseCount, k);
    const bool rewritten = !std::equal(before.begin(), before.end(), state_->gainMap);
    EXPECT_EQ(rewritten, k >= 8) << "after teaching frame " << k;
  }
}

TEST_F(FlatFieldTest, AcceptanceWindowsIncludeTheirEndsAndNothingBeyond) {
  // Noisy finger frames spread the localGain candidates over 8192 ± 500 and
  // the response candidates over about 0 .. 4000; the model reports each
  // candidate, and the library must average exactly the ones inside.
  struct Window {
    const char* name;
    bool localGain;
    int32_t value;
    bool inside;
  };
  const Window windows[] = {
      {"localGain 7864", true, 7864, false}, {"localGain 7865", true, 7865, true},
      {"localGain 8519", true, 8519, true},  {"localGain 8520", true, 8520, false},
      {"response 400", false, 400, false},   {"response 401", false, 401, true},
      {"response 3599", false, 3599, true},  {"response 3600", false, 3600, false},
  };
  int32_t seen[8] = {};
  std::mt19937 random(9);
  std::uniform_int_distribution<int32_t> pattern(150, 1900);
  std::vector<int16_t> background(state_->background, state_->background + kFramePixels);
  for (int frameIndex = 0; frameIndex < 12; ++frameIndex) {
    // Half the frames even with small jitter (localGain candidates near
    // 8192), half with a wide spread of depths (response candidates).
    std::vector<uint16_t> frame = evenFrame(background, 800, 70, random);
    if (frameIndex % 2 == 1)
      for (int i = 0; i < kFramePixels; ++i)
        frame[i] = static_cast<uint16_t>(std::clamp(background[i] - pattern(random), 0, 4095));
    const PreProcessState before = *state_;
    // An empty model starts over before it learns.
    const bool startsOver = before.responseCount == 0;
    const Trace trace = step(frame);
    ASSERT_TRUE(trace.taught);
    for (int w = 0; w < 8; ++w) {
      const Window& window = windows[w];
      for (int i = 0; i < kFramePixels; ++i) {
        const int32_t candidate = window.localGain ? trace.rel[i] : trace.v[i];
        if (candidate != window.value) continue;
        ++seen[w];
        if (window.localGain) {
          const int32_t n = startsOver ? 0 : before.learnCount;
          const int32_t old = n == 0 ? 8192 : before.localGain[i];
          const int32_t averaged = (n * old + candidate + (n + 1) / 2) / (n + 1);
          EXPECT_EQ(state_->localGain[i], window.inside ? averaged : old) << window.name;
        } else {
          const int32_t n = before.responseCount;
          const int32_t old = startsOver ? 0 : before.response[i];
          const int32_t averaged = (n * old + candidate + (n + 1) / 2) / (n + 1);
          EXPECT_EQ(state_->response[i], window.inside ? averaged : old) << window.name;
        }
      }
    }
  }
  for (int w = 0; w < 8; ++w) EXPECT_GT(seen[w], 0) << "no candidate of " << windows[w].name << " was produced";
}

TEST_F(FlatFieldTest, CountsStopAt30And400AndNewSamplesThenWeighOneIn31And401) {
  std::mt19937 random(4);
  std::vector<int16_t> background(state_->background, state_->background + kFramePixels);
  step(evenFrame(background, 700, 30, random));  // starts the model
  state_->learnCount = 30;
  state_->responseCount = 400;
  const PreProcessState before = *state_;
  const Trace trace = step(evenFrame(background, 700, 30, random));
  ASSERT_TRUE(trace.taught);
  EXPECT_EQ(state_->learnCount, 30);
  EXPECT_EQ(state_->responseCount, 400);
  int32_t checkedGain = 0, checkedResponse = 0;
  for (int i = 0; i < kFramePixels; ++i) {
    if (trace.rel[i] >= 7865 && trace.rel[i] <= 8519) {
      EXPECT_EQ(state_->localGain[i], (30 * before.localGain[i] + trace.rel[i] + 15) / 31) << i;
      ++checkedGain;
    }
    if (trace.v[i] >= 401 && trace.v[i] <= 3599) {
      EXPECT_EQ(state_->response[i], (400 * before.response[i] + trace.v[i] + 200) / 401) << i;
      ++checkedResponse;
    }
  }
  EXPECT_GT(checkedGain, 1000);
  EXPECT_GT(checkedResponse, 1000);
}

TEST_F(FlatFieldTest, CorrectedValuesReadAsNegativeBecomeZero) {
  // Offset mode without invert teaches only from samples of 11 and more, so
  // frames of 10 never teach. A uniform difference gives the profile and
  // gainMap 8192, so g = localGain and the quotient is about
  // difference × 8192 / localGain; its low 16 bits are read as signed.
  struct Case {
    int32_t difference;
    int16_t localGain;
    int64_t quotient;
    uint16_t corrected;
  };
  const Case cases[] = {
      {0, 8192, 0, 0},  // frame = background: profile and g 0, corrected = d
      {1, 8192, 1, 1},
      {-1, 8192, 0, 0},  // (4096 − 8192) / 8192 truncates to 0
      {-1000, 8192, -999, 0},
      {32767, 8192, 32767, 32767},
      {32768, 8192, 32768, 0},
      {32778, 8192, 32778, 0},
      {16383, 4096, 32766, 32766},
      {20000, 4096, 40000, 0},
      {30000, 4096, 60000, 0},
      {32767, 2048, 131068, 0},  // 0x1FFFC: low 16 bits 0xFFFC, negative
      {20000, 2048, 80000, 14464},  // the low 16 bits are positive again
      {1001, 0, 1001 * 8192, 8192},  // g 0: corrected is d itself, (1001 × 8192) mod 2^16
      {1004, 0, 1004 * 8192, 0},     // 32768 read as negative
  };
  for (const Case& c : cases) {
    resetState();
    std::fill(state_->background, state_->background + kFramePixels, static_cast<int16_t>(10 - c.difference));
    std::fill(state_->gainMap, state_->gainMap + kFramePixels, 8192);
    std::fill(state_->localGain, state_->localGain + kFramePixels, c.localGain);
    std::fill(state_->response, state_->response + kFramePixels, 0);
    state_->responseCount = 1;
    state_->learnCount = 1;
    const std::vector<uint16_t> frame(kFramePixels, 10);
    const Trace trace = step(frame, false, true);
    EXPECT_FALSE(trace.taught);
    EXPECT_EQ(trace.quotient[123], c.quotient) << c.difference << " / " << c.localGain;
    EXPECT_EQ(state_->corrected[123], c.corrected) << c.difference << " / " << c.localGain;
  }
}

TEST_F(FlatFieldTest, GainsAreSigned16BitOperands) {
  // Non-teaching frames of a uniform difference of 1000 (profile 8192): g =
  // (localGain × gainMap + 4096) >> 13 with both read as signed 16 bits, so
  // a gainMap of 40000 is −25536 and turns the quotient negative.
  struct Case {
    uint16_t gainMap;
    int16_t localGain;
    uint16_t corrected;
  };
  const Case cases[] = {
      {8192, 8192, 1000}, {16384, 8192, 500}, {4096, 8192, 2000}, {8192, 16384, 500},
      {40000, 8192, 0},   {8192, -8192, 0},   {32767, 8192, 250},
      {65535, 8192, 1},  // g = −1: −8191999, whose low 16 bits are 1
      {40000, 4096, 0},  // read unsigned it would give g = 20000 and 410
  };
  for (const Case& c : cases) {
    resetState();
    std::fill(state_->background, state_->background + kFramePixels, static_cast<int16_t>(10 - 1000));
    std::fill(state_->gainMap, state_->gainMap + kFramePixels, c.gainMap);
    std::fill(state_->localGain, state_->localGain + kFramePixels, c.localGain);
    std::fill(state_->response, state_->response + kFramePixels, 0);
    state_->responseCount = 1;
    state_->learnCount = 1;
    step(std::vector<uint16_t>(kFramePixels, 10), false, true);
    EXPECT_EQ(state_->corrected[4321], c.corrected) << c.gainMap << " " << c.localGain;
  }
}

TEST_F(FlatFieldTest, FailedAllocationsLeaveTheStateAndLeakNothing) {
  std::mt19937 random(6);
  std::vector<int16_t> background(state_->background, state_->background + kFramePixels);
  step(fingerFrame(background, 700, 30, random));
  for (const int32_t depth : {700, 0}) {  // teaching and non-teaching frames
    const std::vector<uint16_t> frame = fingerFrame(background, depth, 30, random);
    test_allocator::reset();
    flatFieldCorrect(frame.data(), std::make_unique<PreProcessState>(*state_).get(), true, false);
    const int64_t allocations = test_allocator::stats().allocations;
    ASSERT_GT(allocations, 0);
    const PreProcessState before = *state_;
    for (int64_t k = 1; k <= allocations; ++k) {
      auto copy = std::make_unique<PreProcessState>(before);
      test_allocator::reset();
      test_allocator::failAllocation(k);
      // The smoothing's own memory included: a frame it cannot smooth is
      // refused rather than teaching localGain the neutral 8192.
      EXPECT_EQ(flatFieldCorrect(frame.data(), copy.get(), true, false), 0)
          << "depth " << depth << " failing allocation " << k;
      EXPECT_TRUE(sameState(*copy, before)) << "depth " << depth << " failing allocation " << k;
    }
  }
}

}  // namespace
