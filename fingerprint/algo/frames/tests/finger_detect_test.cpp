// Finger-down and finger-up checks at their thresholds: changed quadrants,
// the whole-frame band, level jumps, the quiet frames that confirm the
// background, sparse frames, refusals and a shortage of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "alg_api.h"
#include "frames/finger_detect.h"
#include "frames/finger_detect_cover.h"
#include "frames/preprocess.h"
#include "frames/preprocess_steps.h"
#include "testing/heap_checked_test.h"
#include "frames/tests/synthetic_frames.h"

namespace {

// Every test starts from a state that preProcess has filled from the synthetic background. The
// tests then overwrite single fields such as the baselines, meanLevel or convergence, which puts a
// frame exactly on one side of a threshold without having to craft its pixels.
class FingerDetectTest : public HeapCheckedTest {
 protected:
  void SetUp() override {
    HeapCheckedTest::SetUp();
    initialise(kModeInitialise);
  }

  // Returns void because gtest's fatal assertions require it. preProcess gets a pointer to mode,
  // so a test that calls a check straight afterwards with &mode uses the word left there.
  void initialise(int32_t modeWord) {
    std::vector<uint16_t> bg = synthetic_frames::background();
    mode = modeWord;
    ASSERT_EQ(preProcess(bg.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1), ALG_OK);
  }

  // Takes the frame by value, so the caller's copy stays raw. The finger checks repair their input
  // in place, so baselines and expected levels must come from a repaired frame. On an 80 × 80
  // frame a second repair changes nothing, which lets a test pass in a frame that is already
  // repaired.
  static std::vector<uint16_t> repaired(std::vector<uint16_t> frame) {
    repairFrame(frame.data(), kFrameHeight, kFrameWidth);
    return frame;
  }

  // Baselines that make frame's measures exceed them by the given deltas.
  void baselinesBelow(const std::vector<uint16_t>& frame, const int32_t quadrantDelta[kQuadrants],
                      int32_t wholeDelta) {
    // A baseline is the frame's own measure minus the wanted delta: for a measure of 500 and a
    // delta of 41 it is 459, and the check then sees exactly 41. Pass a repaired frame, or the
    // measures will not be those the check takes.
    int32_t m[kQuadrants];
    int32_t whole = 0;
    ASSERT_EQ(readQuadrantMeasures(frame.data(), m), CoverReading::kMeasured);
    ASSERT_EQ(readWholeMeasure(frame.data(), &whole), CoverReading::kMeasured);
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = m[q] - quadrantDelta[q];
    state->baseline64 = whole - wholeDelta;
  }

  // Zero deltas keep the texture measures silent, so the outcome depends on the level and the
  // convergence alone.
  void quietBaselines(const std::vector<uint16_t>& frame) {
    const int32_t none[kQuadrants] = {0, 0, 0, 0};
    baselinesBelow(frame, none, 0);
  }

  std::unique_ptr<PreProcessState> state = std::make_unique<PreProcessState>();
  int32_t mode = kModeNormalFrame;
};

// The comparison is strict and needs two quadrants: four deltas of 40 at threshold 40 give 0,
// while 41 in quadrants 0 and 3 is enough even with 40 and 0 in the others.
TEST_F(FingerDetectTest, TwoQuadrantsAboveTheThresholdMakeAFinger) {
  struct Case {
    int32_t delta[kQuadrants];
    int32_t threshold;
    int32_t expected;
  };
  const Case cases[] = {
      {{41, 41, 0, 0}, 40, ALG_FINGER_PRESENT}, {{0, 0, 41, 41}, 40, ALG_FINGER_PRESENT},
      {{41, 0, 0, 0}, 40, 0},                   {{40, 40, 40, 40}, 40, 0},
      {{41, 40, 0, 41}, 40, ALG_FINGER_PRESENT}, {{21, 0, 21, 0}, 20, ALG_FINGER_PRESENT},
      {{20, 20, 20, 20}, 20, 0},
  };
  const std::vector<uint16_t> frame = repaired(synthetic_frames::finger(300, 250, 0));
  for (const Case& c : cases) {
    baselinesBelow(frame, c.delta, 0);
    EXPECT_EQ(coverMeasure32(state.get(), frame.data(), &mode, c.threshold), c.expected)
        << c.delta[0] << " " << c.delta[1] << " " << c.delta[2] << " " << c.delta[3];
  }
}

TEST_F(FingerDetectTest, TheWholeFrameMeasureReportsAFingerAboveTen) {
  const std::vector<uint16_t> frame = repaired(synthetic_frames::finger(300, 250, 0));
  const int32_t none[kQuadrants] = {0, 0, 0, 0};
  // The delta is signed, so −11 is no finger although its size exceeds 10. delta64 is expected to
  // hold the delta whichever way the answer goes.
  for (const int32_t delta : {10, 11, -11, 0}) {
    baselinesBelow(frame, none, delta);
    EXPECT_EQ(coverMeasure64(state.get(), frame.data(), &mode), delta > 10 ? ALG_FINGER_PRESENT : 0) << delta;
    EXPECT_EQ(state->delta64, delta);
  }
}

// The expected measures come from the repaired frame while isFingerDown gets the raw one, so the
// stored baselines match only if it repairs before it measures.
TEST_F(FingerDetectTest, BaselineModeWordsStoreInsteadOfJudging) {
  const std::vector<uint16_t> frame = repaired(synthetic_frames::finger(300, 250, 0));
  int32_t m[kQuadrants];
  int32_t whole = 0;
  ASSERT_EQ(readQuadrantMeasures(frame.data(), m), CoverReading::kMeasured);
  ASSERT_EQ(readWholeMeasure(frame.data(), &whole), CoverReading::kMeasured);
  for (const int32_t modeWord : {0, -1, 3}) {
    // With baselines of −1000 the old values cannot pass for freshly stored ones.
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = -1000;
    state->baseline64 = -1000;
    std::vector<uint16_t> raw = synthetic_frames::finger(300, 250, 0);
    int32_t callerMode = modeWord;
    EXPECT_EQ(isFingerDown(raw.data(), state.get(), &callerMode, 5), 0) << modeWord;
    EXPECT_EQ(callerMode, modeWord);
    for (int32_t q = 0; q < kQuadrants; ++q) EXPECT_EQ(state->quadBaseline[q], m[q]);
    EXPECT_EQ(state->baseline64, whole);
  }
}

TEST_F(FingerDetectTest, ALevelJumpWithoutTextureReinitialisesTheBackground) {
  struct Case {
    int32_t brighten;     // added to every background sample
    int32_t levelAbove;   // level − meanLevel
    bool reinitialised;
  };
  // A jump must exceed 10 to count, and the new level must not lie above kMaxReinitLevel:
  // brightening by 1620 stays within that limit and 1640 passes it, which the assertion below
  // checks before the case is trusted to mean anything.
  const Case cases[] = {{0, 10, false}, {0, 11, true}, {0, 40, true}, {1640, 11, false}, {1620, 11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brighten << " " << c.levelAbove);
    initialise(kModeInitialise);
    std::vector<uint16_t> frame = synthetic_frames::background();
    for (uint16_t& v : frame) v = static_cast<uint16_t>(v + c.brighten);
    const std::vector<uint16_t> clean = repaired(frame);
    const int32_t level = frameLevel(clean.data());
    ASSERT_EQ(level > kMaxReinitLevel, c.brighten == 1640);
    quietBaselines(clean);
    state->meanLevel = level - c.levelAbove;
    state->convergence = 0;
    // The count of 5 and the background sample of −1 are markers: a re-initialisation clears the
    // first and overwrites the second, otherwise both survive. Index 4000 is row 50, column 0, a
    // sample the repair replaces, so the comparison is with the repaired frame.
    state->responseCount = 5;
    state->background[4000] = -1;
    mode = kModeNormalFrame;
    EXPECT_EQ(isFingerDown(frame.data(), state.get(), &mode, 5), 0);
    EXPECT_EQ(frame, clean);
    EXPECT_EQ(mode, kModeNormalFrame);
    EXPECT_EQ(state->convergence, 0);
    EXPECT_EQ(state->responseCount == 0, c.reinitialised);
    EXPECT_EQ(state->background[4000] == static_cast<int16_t>(clean[4000]), c.reinitialised);
  }
}

TEST_F(FingerDetectTest, QuietFramesConfirmTheBackgroundAfterEveryInitialisation) {
  // Repeating the rounds on one state shows that initialising also restarts the count of quiet
  // frames; a leftover count would confirm before the fifth frame of a later round.
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    initialise(kModeInitialise);
    EXPECT_EQ(state->convergence, 0);
    for (int32_t k = 1; k <= 6; ++k) {
      std::vector<uint16_t> frame = synthetic_frames::background();
      EXPECT_EQ(isFingerDown(frame.data(), state.get(), &mode, 5), 0);
      // With 5 as the last argument, frames 1 to 4 leave convergence at 0, the fifth sets it to 2
      // and the sixth keeps it there.
      EXPECT_EQ(state->convergence, k >= 5 ? 2 : 0) << k;
    }
  }
  // A finger frame is no quiet frame.
  initialise(kModeInitialise);
  for (int32_t k = 1; k <= 6; ++k) {
    std::vector<uint16_t> frame = synthetic_frames::finger(300, 250, k);
    std::vector<uint16_t> clean = repaired(frame);
    const int32_t changed[kQuadrants] = {100, 100, 100, 100};
    // The baselines are rebuilt for each frame, so all six lie well above them. Six is more than
    // the five quiet frames that would have confirmed the background.
    baselinesBelow(clean, changed, 50);
    EXPECT_EQ(isFingerDown(frame.data(), state.get(), &mode, 5), ALG_FINGER_PRESENT);
  }
  EXPECT_EQ(state->convergence, 0);
}

TEST_F(FingerDetectTest, AfterTheFingerLeftOnlyTheQuadrantsAnswerDown) {
  initialise(kModeInitialiseFingerGone);
  ASSERT_EQ(state->convergence, 1);
  std::vector<uint16_t> frame = synthetic_frames::background();
  const std::vector<uint16_t> clean = repaired(frame);
  quietBaselines(clean);
  // A level 50 above the mean is far past the jump of 11 that re-initialises at convergence 0. At
  // convergence 1 the whole state must stay byte for byte the same.
  state->meanLevel = frameLevel(clean.data()) - 50;  // would re-initialise otherwise
  const PreProcessState before = *state;
  EXPECT_EQ(isFingerDown(frame.data(), state.get(), &mode, 5), 0);
  EXPECT_EQ(std::memcmp(state.get(), &before, sizeof before), 0);
}

TEST_F(FingerDetectTest, FingerUpRelearnsABrighterBackgroundOnceTheFingerIsGone) {
  struct Case {
    int32_t convergence;
    int32_t levelAbove;  // level − meanLevel
    int32_t wholeDelta;
    int32_t convergenceAfter;
    bool relearned;
  };
  // At convergence 1 a rise of 4 is too small and 5 relearns, unless the whole-frame delta is 11.
  // At convergence 0 a rise of 1 is enough, and convergence moves to 1 unless the level has
  // dropped by 9. At convergence 2 a rise of 3 relearns with a whole-frame delta of either 11 or
  // −11.
  const Case cases[] = {
      {1, 4, 0, 1, false},   {1, 5, 0, 1, true},    {1, 5, 11, 1, false}, {1, 5, -10, 1, true},
      {0, 0, 0, 1, false},   {0, 1, 0, 1, true},    {0, -8, 0, 1, false}, {0, -9, 0, 0, false},
      {2, 3, 11, 2, true},   {2, 3, -11, 2, true},  {2, -3, 11, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.convergence << " " << c.levelAbove << " " << c.wholeDelta);
    initialise(kModeInitialise);
    std::vector<uint16_t> frame = synthetic_frames::background();
    const std::vector<uint16_t> clean = repaired(frame);
    const int32_t none[kQuadrants] = {0, 0, 0, 0};
    baselinesBelow(clean, none, c.wholeDelta);
    // Saved before the check so that the convergence 1 case can show that relearning left it
    // alone.
    const int32_t baseline64 = state->baseline64;
    const int32_t level = frameLevel(clean.data());
    state->meanLevel = level - c.levelAbove;
    state->convergence = c.convergence;
    // A non-zero marker: only relearning is expected to bring it to 0.
    state->responseCount = 5;
    EXPECT_EQ(isFingerUp(frame.data(), state.get(), &mode), 0);
    EXPECT_EQ(state->convergence, c.convergenceAfter);
    EXPECT_EQ(state->responseCount == 0, c.relearned);
    if (c.relearned) {
      EXPECT_EQ(state->meanLevel, level);
    }
    // Relearning with convergence 1 keeps the baselines (background only).
    if (c.relearned && c.convergence == 1) {
      EXPECT_EQ(state->baseline64, baseline64);
    }
    EXPECT_EQ(mode, kModeNormalFrame);
  }
}

// Two quadrants at 21 must hold the finger as present at every convergence value, even though the
// whole-frame delta is 0, and must leave convergence as it was.
TEST_F(FingerDetectTest, FingerUpWhileTheQuadrantsStillSeeTheFinger) {
  std::vector<uint16_t> frame = synthetic_frames::finger(300, 250, 0);
  const int32_t changed[kQuadrants] = {21, 21, 0, 0};
  for (const int32_t convergence : {0, 1, 2}) {
    baselinesBelow(repaired(frame), changed, 0);
    state->convergence = convergence;
    // A fresh copy for each round, since the check may rewrite its input and the baselines are
    // taken from the original.
    std::vector<uint16_t> raw = frame;
    EXPECT_EQ(isFingerUp(raw.data(), state.get(), &mode), ALG_FINGER_PRESENT) << convergence;
    EXPECT_EQ(state->convergence, convergence);
  }
}

TEST_F(FingerDetectTest, SparseFramesAreNeverMeasured) {
  for (const int32_t zeros : {3263, 3264, 6400}) {
    SCOPED_TRACE(zeros);
    std::vector<uint16_t> frame = repaired(synthetic_frames::finger(300, 250, 0));
    // The zeros go in after the repair, which could otherwise replace some of them from
    // neighbouring samples and change the count being tested.
    for (int32_t i = 0; i < zeros; ++i) frame[i] = 0;
    // The value −7 marks baselines as unwritten: kModeInitialise stores new ones for a measured
    // frame, and a sparse frame must leave them alone.
    for (int32_t q = 0; q < kQuadrants; ++q) state->quadBaseline[q] = -7;
    state->baseline64 = -7;
    int32_t baselineMode = kModeInitialise;
    EXPECT_EQ(coverMeasure32(state.get(), frame.data(), &baselineMode, 40), 0);
    EXPECT_EQ(coverMeasure64(state.get(), frame.data(), &baselineMode), 0);
    const bool measured = zeros < kSparseZeroSamples;
    EXPECT_EQ(state->quadBaseline[0] != -7, measured);
    EXPECT_EQ(state->baseline64 != -7, measured);
    if (!measured) {
      // Far below any measure, yet no finger.
      EXPECT_EQ(coverMeasure32(state.get(), frame.data(), &mode, 40), 0);
      EXPECT_EQ(coverMeasure64(state.get(), frame.data(), &mode), 0);
    }
  }
}

TEST_F(FingerDetectTest, RefusesNullArguments) {
  std::vector<uint16_t> frame = synthetic_frames::background();
  const std::vector<uint16_t> original = frame;
  EXPECT_EQ(isFingerDown(nullptr, state.get(), &mode, 5), ALG_LOW_QUALITY);
  EXPECT_EQ(isFingerDown(frame.data(), nullptr, &mode, 5), ALG_LOW_QUALITY);
  EXPECT_EQ(isFingerDown(frame.data(), state.get(), nullptr, 5), ALG_LOW_QUALITY);
  EXPECT_EQ(isFingerUp(nullptr, state.get(), &mode), ALG_LOW_QUALITY);
  EXPECT_EQ(isFingerUp(frame.data(), nullptr, &mode), ALG_LOW_QUALITY);
  EXPECT_EQ(isFingerUp(frame.data(), state.get(), nullptr), ALG_LOW_QUALITY);
  EXPECT_EQ(coverMeasure32(nullptr, frame.data(), &mode, 40), ALG_LOW_QUALITY);
  EXPECT_EQ(coverMeasure64(state.get(), nullptr, &mode), ALG_LOW_QUALITY);
  // A refused call must not have repaired the frame either.
  EXPECT_EQ(frame, original);
}

// Without memory neither check reports a finger, a confirmation or a lift,
// and the state stays as it was.
TEST_F(FingerDetectTest, AShortageOfMemoryAnswersNotDetectedAndChangesNothing) {
  std::vector<uint16_t> finger = synthetic_frames::finger(300, 250, 0);
  const int32_t changed[kQuadrants] = {100, 100, 100, 100};
  // With memory available these deltas would report a finger, so the 0 expected below comes from
  // the failed allocations and not from a quiet frame.
  baselinesBelow(repaired(finger), changed, 50);
  for (const int32_t convergence : {0, 2}) {
    state->convergence = convergence;
    const PreProcessState before = *state;
    test_allocator::failFromAllocation(1);
    std::vector<uint16_t> raw = finger;
    EXPECT_EQ(isFingerDown(raw.data(), state.get(), &mode, 5), 0);
    raw = synthetic_frames::background();
    EXPECT_EQ(isFingerUp(raw.data(), state.get(), &mode), 0);
    test_allocator::failAllocation(0);
    EXPECT_EQ(std::memcmp(state.get(), &before, sizeof before), 0);
  }
}

}  // namespace

namespace {

// A spectral measure that runs out of its own memory must not be read as a
// quiet quadrant or a still whole frame: with allocation k failed (a sample
// of the measures' many), each check either answers as it does with memory
// to spare, leaving the same state, or answers 0 and changes nothing (so a
// finger frame is not counted as quiet, and a missing whole-frame measure
// does not overwrite delta64).
TEST_F(FingerDetectTest, AMeasureShortOfMemoryIsNeverTakenForAReading) {
  struct Case {
    const char* name;
    bool down;
    std::vector<uint16_t> frame;
    int32_t quadrantDelta[kQuadrants];
    int32_t wholeDelta;
  };
  // In the first case exactly two quadrants have changed, so losing either measure leaves one,
  // which could be mistaken for no finger. In the second case nothing differs from the baselines.
  const Case cases[] = {
      {"finger on two quadrants, first quiet frame would confirm", true,
       repaired(synthetic_frames::finger(300, 250, 0)), {41, 41, 0, 0}, 11},
      {"finger gone, whole frame within its band", false, repaired(synthetic_frames::background()), {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // Runs one check from a freshly prepared state. The allocator is reset and armed only after
    // the preparation, so failAt counts from the check's own first allocation; 0 makes none fail.
    auto run = [&](int64_t failAt, PreProcessState& after) {
      initialise(kModeInitialise);
      baselinesBelow(c.frame, c.quadrantDelta, c.wholeDelta);
      std::vector<uint16_t> frame = c.frame;
      test_allocator::reset();
      test_allocator::failAllocation(failAt);
      // A last argument of 1 lets a single quiet frame confirm the background, so a failed measure
      // taken as quiet would show at once in convergence.
      const int32_t r = c.down ? isFingerDown(frame.data(), state.get(), &mode, 1)
                               : isFingerUp(frame.data(), state.get(), &mode);
      test_allocator::failAllocation(0);
      after = *state;
      return r;
    };
    auto full = std::make_unique<PreProcessState>();
    const int32_t fullResult = run(0, *full);
    // Read straight after the undisturbed run, whose reset started the count; it bounds the
    // allocations to fail below.
    const int64_t allocations = test_allocator::stats().allocations;
    ASSERT_GT(allocations, 0) << c.name;
    auto before = std::make_unique<PreProcessState>();
    auto after = std::make_unique<PreProcessState>();
    // Fails each of the first 40 allocations in turn, then every 13th: 40, 53, 66 and so on. This
    // keeps the number of full runs manageable.
    for (int64_t k = 1; k <= allocations; k += k < 40 ? 1 : 13) {
      SCOPED_TRACE(testing::Message() << c.name << ", allocation " << k);
      // Repeats the preparation inside run, so before holds the very state from which the failing
      // check will start.
      initialise(kModeInitialise);
      baselinesBelow(c.frame, c.quadrantDelta, c.wholeDelta);
      *before = *state;
      const int32_t r = run(k, *after);
      // A failure without effect on the outcome must match the full run in both answer and state.
      // Comparing the answer alone would not do, since 0 is also what a failed check returns.
      if (r == fullResult && std::memcmp(after.get(), full.get(), sizeof(PreProcessState)) == 0) continue;
      EXPECT_EQ(r, 0);
      EXPECT_EQ(std::memcmp(after.get(), before.get(), sizeof(PreProcessState)), 0);
    }
  }
}

}  // namespace
