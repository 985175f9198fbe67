// preProcess: its refusals, the (re)initialisation modes, which images a
// frame rebuilds as the model matures, saturated pixels, and what a
// shortage of memory leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alg_api.h"
#include "frames/finger_detect.h"
#include "frames/finger_detect_cover.h"
#include "frames/preprocess.h"
#include "testing/heap_checked_test.h"
#include "frames/tests/synthetic_frames.h"

namespace {

bool sameState(const PreProcessState& a, const PreProcessState& b) {
  return std::memcmp(&a, &b, sizeof(PreProcessState)) == 0;
}

class PreProcessTest : public HeapCheckedTest {
 protected:
  // A state initialised (mode 0) on the synthetic background.
  void initialise() {
    std::vector<uint16_t> bg = synthetic_frames::background();
    int32_t mode = kModeInitialise;
    ASSERT_EQ(preProcess(bg.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
    ASSERT_EQ(mode, kModeNormalFrame);
  }

  int32_t process(std::vector<uint16_t> frame, int32_t flags = kPreProcessInvert, int32_t refresh = 1) {
    int32_t mode = kModeNormalFrame;
    return preProcess(frame.data(), kRawFrameBytes, state.get(), flags, &mode, 700, refresh);
  }

  std::unique_ptr<PreProcessState> state = std::make_unique<PreProcessState>();
};

TEST_F(PreProcessTest, RefusesNullArgumentsAndShortFramesWithoutWriting) {
  std::vector<uint16_t> frame = synthetic_frames::finger(300, 200, 0);
  const std::vector<uint16_t> original = frame;
  std::memset(state.get(), 0x3C, sizeof(PreProcessState));
  const PreProcessState before = *state;
  int32_t mode = kModeInitialise;
  struct Case {
    uint16_t* frame;
    int32_t bytes;
    PreProcessState* state;
    int32_t* mode;
  };
  const Case cases[] = {
      {nullptr, kRawFrameBytes, state.get(), &mode},
      {frame.data(), kRawFrameBytes, nullptr, &mode},
      {frame.data(), kRawFrameBytes, state.get(), nullptr},
      {frame.data(), kRawFrameBytes - 1, state.get(), &mode},
      {frame.data(), 0, state.get(), &mode},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preProcess(c.frame, c.bytes, c.state, kPreProcessInvert, c.mode, 700, 1), ALG_BAD_PARAM);
    EXPECT_EQ(frame, original);
    EXPECT_TRUE(sameState(*state, before));
    EXPECT_EQ(mode, kModeInitialise);
  }
  // More than a frame's bytes is accepted; only 12,800 are used.
  EXPECT_EQ(preProcess(frame.data(), kRawFrameBytes + 2, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
}

TEST_F(PreProcessTest, ReinitialisationModesSetConvergenceAndBaselinesAsAsked) {
  struct Case {
    int32_t mode;
    int32_t convergence;  // expected, from 7
    bool baselines;       // taken from this frame
  };
  const Case cases[] = {{0, 0, true}, {-1, 1, true}, {3, 7, true}, {2, 7, false}};
  std::vector<uint16_t> finger = synthetic_frames::finger(300, 250, 1);
  int32_t quadrants[kQuadrants];
  int32_t whole = 0;
  {
    std::vector<uint16_t> repaired = finger;
    int32_t m = kModeBackgroundOnly;
    auto scratch = std::make_unique<PreProcessState>();
    ASSERT_EQ(preProcess(repaired.data(), kRawFrameBytes, scratch.get(), kPreProcessInvert, &m, 700, 1), ALG_OK);
    ASSERT_EQ(readQuadrantMeasures(repaired.data(), quadrants), CoverReading::kMeasured);
    ASSERT_EQ(readWholeMeasure(repaired.data(), &whole), CoverReading::kMeasured);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    initialise();
    for (int32_t k = 0; k < 3; ++k) ASSERT_EQ(process(synthetic_frames::finger(300, 250, k)), ALG_OK);
    ASSERT_NE(state->learnCount, 0);
    state->convergence = 7;
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = -5;
    state->baseline64 = -5;
    std::vector<uint16_t> frame = finger;
    int32_t mode = c.mode;
    ASSERT_EQ(preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
    EXPECT_EQ(mode, kModeNormalFrame);
    EXPECT_EQ(state->convergence, c.convergence);
    EXPECT_EQ(state->responseCount, 0);
    EXPECT_EQ(state->learnCount, 0);
    EXPECT_EQ(state->upMargin, 8);
    for (int32_t q = 0; q < kQuadrants; ++q) EXPECT_EQ(state->quadBaseline[q], c.baselines ? quadrants[q] : -5);
    EXPECT_EQ(state->baseline64, c.baselines ? whole : -5);
    for (int32_t i = 0; i < kFramePixels; ++i) {
      ASSERT_EQ(state->diffMap[i], 0);
      ASSERT_EQ(state->gainMap[i], 8192);
      ASSERT_EQ(state->background[i], static_cast<int16_t>(frame[i]));  // the repaired frame
    }
    int32_t sum = 0;
    for (uint16_t v : frame) sum += v;
    EXPECT_EQ(state->meanLevel, (sum / kFramePixels) >> 4);
  }
}

TEST_F(PreProcessTest, TheMaturingModelMovesFromTheNormalisedImageToTheCandidate) {
  struct Case {
    int32_t learnCountBefore;
    int32_t flags;
    int32_t refresh;
    bool enhancedNorm, candidate;  // rebuilt by the frame
  };
  const Case cases[] = {
      {9, kPreProcessInvert, 1, true, false},    // learnCount 10 after the frame
      {10, kPreProcessInvert, 1, false, true},   // 11: the candidate instead
      {10, kPreProcessInvert, 0, false, false},  // no refresh: no candidate either
      {10, kPreProcessInvert | kPreProcessUnsmoothed, 1, true, false},  // refresh due but skipped
  };
  constexpr uint8_t kMarker = 0x77;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.learnCountBefore << " flags " << c.flags << " refresh " << c.refresh);
    initialise();
    ASSERT_EQ(process(synthetic_frames::finger(300, 250, 0)), ALG_OK);
    state->learnCount = c.learnCountBefore;
    std::memset(state->enhancedNorm, kMarker, kFramePixels);
    std::memset(state->candidate, kMarker, kFramePixels);
    std::memset(state->enhanced, kMarker, kFramePixels);
    state->changed = 9;
    ASSERT_EQ(process(synthetic_frames::finger(300, 250, 3), c.flags, c.refresh), ALG_OK);
    EXPECT_EQ(state->learnCount, c.learnCountBefore + 1);
    auto rebuilt = [&](const uint8_t* image) {
      for (int32_t i = 0; i < kFramePixels; ++i)
        if (image[i] != kMarker) return true;
      return false;
    };
    EXPECT_TRUE(rebuilt(state->enhanced));
    EXPECT_EQ(rebuilt(state->enhancedNorm), c.enhancedNorm);
    EXPECT_EQ(rebuilt(state->candidate), c.candidate);
    EXPECT_TRUE(state->changed == 0 || state->changed == 2);
    if (c.flags & kPreProcessUnsmoothed) {
      EXPECT_EQ(state->changed, 0);
    }
  }
}

TEST_F(PreProcessTest, SaturatedPixelsAreWhiteInBothEnhancedImages) {
  initialise();
  std::vector<uint16_t> frame = synthetic_frames::finger(300, 250, 2);
  const int32_t inner[] = {5 * 80 + 5, 40 * 80 + 41, 70 * 80 + 12};
  for (int32_t i : inner) frame[i] = 4095;
  ASSERT_EQ(process(frame), ALG_OK);
  for (int32_t i : inner) {
    EXPECT_EQ(state->enhanced[i], 255);
    EXPECT_EQ(state->enhancedNorm[i], 255);
  }
}

// Every allocation of a (re)initialisation and of a teaching frame, failed
// in turn. On a normal frame, young or matured with the refresh due, every
// shortage, the smoothing's and the refresh's own memory included, answers
// ALG_NO_MEMORY with frame, state and mode word byte for byte as they were;
// a (re)initialisation either succeeds or refuses the same way.
TEST_F(PreProcessTest, AFailedAllocationLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t framesBefore;  // normal frames taught after the initialisation
    bool mustRefuse;
  };
  const Case cases[] = {
      {"reinitialisation", kModeInitialise, 1, false},
      {"young model", kModeNormalFrame, 1, true},
      {"matured model with refresh", kModeNormalFrame, kYoungModelLearnCount + 1, true},
  };
  for (const Case& c : cases) {
    initialise();
    for (int32_t f = 0; f < c.framesBefore; ++f)
      ASSERT_EQ(process(synthetic_frames::finger(300, 250, f)), ALG_OK);
    if (c.mode == kModeNormalFrame) {
      ASSERT_EQ(state->learnCount > kYoungModelLearnCount, c.framesBefore > 1);
    }
    const PreProcessState prepared = *state;
    int32_t refusals = 0;
    for (int64_t k = 1;; ++k) {
      SCOPED_TRACE(testing::Message() << c.name << ", allocation " << k);
      *state = prepared;
      std::vector<uint16_t> frame = synthetic_frames::finger(320, 240, 5);
      const std::vector<uint16_t> frameBefore = frame;
      int32_t mode = c.mode;
      test_allocator::reset();
      test_allocator::failAllocation(k);
      const int32_t result = preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1);
      const bool failureHappened = test_allocator::stats().allocations >= k;
      test_allocator::failAllocation(0);
      if (!failureHappened) break;
      if (c.mustRefuse) {
        EXPECT_EQ(result, ALG_NO_MEMORY);
      }
      if (result == ALG_NO_MEMORY) {
        ++refusals;
        EXPECT_EQ(frame, frameBefore);
        EXPECT_TRUE(sameState(*state, prepared));
        EXPECT_EQ(mode, c.mode);
      } else {
        EXPECT_EQ(result, ALG_OK);
      }
    }
    EXPECT_GE(refusals, 1) << c.name;
  }
}

// A (re)initialisation takes baselines that every later frame is judged
// against, so a shortage of memory anywhere in it, the spectral measures'
// own buffers included, must refuse the call: with allocation k failed (a
// sample of the spectral measures' many) the call either answers ALG_NO_MEMORY with frame, state and mode word as they
// were, or gives exactly what it gives with memory to spare.
TEST_F(PreProcessTest, AReinitialisationShortOfMemoryRefusesOrMatchesAFullRun) {
  for (const int32_t caseMode : {kModeInitialise, kModeInitialiseFingerGone, kModeBackgroundOnly,
                                 kModeBaselineKeepConvergence}) {
    initialise();
    ASSERT_EQ(process(synthetic_frames::finger(300, 250, 0)), ALG_OK);
    const PreProcessState before = *state;
    const std::vector<uint16_t> frameBefore = synthetic_frames::finger(320, 240, 5);
    std::vector<uint16_t> fullFrame = frameBefore;
    int32_t fullMode = caseMode;
    ASSERT_EQ(preProcess(fullFrame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &fullMode, 700, 1),
              ALG_OK);
    const PreProcessState full = *state;
    int32_t refusals = 0;
    for (int64_t k = 1;; k += k < 40 ? 1 : 13) {
      SCOPED_TRACE(testing::Message() << "mode " << caseMode << " allocation " << k);
      *state = before;
      std::vector<uint16_t> frame = frameBefore;
      int32_t mode = caseMode;
      test_allocator::reset();
      test_allocator::failAllocation(k);
      const int32_t result = preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1);
      const bool failureHappened = test_allocator::stats().allocations >= k;
      test_allocator::failAllocation(0);
      if (!failureHappened) break;
      if (result == ALG_NO_MEMORY) {
        ++refusals;
        EXPECT_EQ(frame, frameBefore);
        EXPECT_TRUE(sameState(*state, before));
        EXPECT_EQ(mode, caseMode);
      } else {
        ASSERT_EQ(result, ALG_OK);
        EXPECT_EQ(frame, fullFrame);
        EXPECT_TRUE(sameState(*state, full));
        EXPECT_EQ(mode, fullMode);
      }
    }
    EXPECT_GE(refusals, 1);
  }
}

}  // namespace

namespace {

uint64_t fnv1a(const void* data, size_t bytes, uint64_t hash = 0xCBF29CE484222325ull) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
  return hash;
}

// The whole state after integer-built frames through learning, refresh and
// detection: the same hash on every host and word size (scripts/test32
// runs it on a 32-bit build), and a change in any rounding step shows.
TEST_F(PreProcessTest, GoldenStateAfterLearningRefreshAndDetection) {
  initialise();
  uint64_t hash = fnv1a(state.get(), sizeof(PreProcessState));
  for (int32_t k = 0; k < 14; ++k) {
    ASSERT_EQ(process(synthetic_frames::finger(280 + 5 * k, 200 + 7 * k, k), kPreProcessInvert, 1), ALG_OK);
    hash = fnv1a(state.get(), sizeof(PreProcessState), hash);
  }
  int32_t mode = kModeNormalFrame;
  for (int32_t k = 0; k < 4; ++k) {
    std::vector<uint16_t> frame = synthetic_frames::finger(300, 250, k);
    const int32_t down = isFingerDown(frame.data(), state.get(), &mode, 5);
    frame = synthetic_frames::background();
    const int32_t up = isFingerUp(frame.data(), state.get(), &mode);
    hash = fnv1a(&down, sizeof down, fnv1a(&up, sizeof up, hash));
    hash = fnv1a(state.get(), sizeof(PreProcessState), hash);
  }
  EXPECT_EQ(state->learnCount, 14);
  EXPECT_EQ(state->convergence, 1);
  EXPECT_EQ(hash, 0x1F0CE51DEB76AF2Full);
}

}  // namespace
