/*
 * Feeds scripted inlier counts and similarities into a recognition tally and checks the answers
 * drawn from it. Passed views go in one at a time through tallyPassedView, which may accept at
 * once; only when none does are judgeTemplate and tallyMeanScore asked about the whole tally. No
 * images or templates take part, so a shifted threshold shows up here directly.
 */
#include "match/recognition_ladder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PassedView {
  int32_t inliers, similarity;
};

struct LadderCase {
  const char* name;
  std::vector<PassedView> views;
  int32_t earlyAt;  // index of the view that accepts early, -1 for none
  TemplateVerdict verdict;  // when none accepts early
  // Compared, like the verdict, only when no view accepts early; the value in an early row is not
  // read.
  int32_t meanScore;
};

TEST(RecognitionLadder, EarlyAcceptanceAndWholeTemplateDecision) {
  const LadderCase cases[] = {
      {"9 inliers, sim 214: early", {{9, 214}}, 0, TemplateVerdict::kMatch, 105},
      {"9 inliers, sim 213: not early", {{9, 213}}, -1, TemplateVerdict::kMatch, 105},
      {"10 inliers, sim 136: early", {{10, 136}}, 0, TemplateVerdict::kMatch, 116},
      {"8 inliers, sim 219: early", {{8, 219}}, 0, TemplateVerdict::kMatch, 93},
      {"8 inliers, sim 218: not early", {{8, 218}}, -1, TemplateVerdict::kMatch, 93},
      {"8 inliers, sim 205: whole template, raw 93", {{8, 205}}, -1, TemplateVerdict::kMatch, 93},
      {"8 inliers, sim 200: not strong", {{8, 200}}, -1, TemplateVerdict::kNoMatch, 93},
      {"early at the second view", {{5, 150}, {12, 140}, {21, 250}}, 1, TemplateVerdict::kMatch, 0},
      {"6 inliers, sim 209: needs the single view", {{6, 209}}, -1, TemplateVerdict::kNeedsSingleView, 70},
      {"5 inliers, sim 209: too few for 205 < sim ≤ 210", {{5, 209}}, -1, TemplateVerdict::kNoMatch, 58},
      {"5 inliers, sim 211: needs the single view", {{5, 211}}, -1, TemplateVerdict::kNeedsSingleView, 58},
      {"sim 205: no match", {{7, 205}}, -1, TemplateVerdict::kNoMatch, 81},
      {"two weak views, enough inliers", {{5, 211}, {6, 150}}, -1, TemplateVerdict::kMatch, 64},
      {"two weak views, too few inliers", {{5, 208}, {6, 150}}, -1, TemplateVerdict::kNoMatch, 64},
      {"two views, one strong", {{8, 150}, {5, 201}}, -1, TemplateVerdict::kMatch, 75},
      {"nothing passed", {}, -1, TemplateVerdict::kNoMatch, 0},
  };
  for (const LadderCase& c : cases) {
    RecognitionTally tally = emptyTally();
    int32_t early = -1;
    // Stops at the first accepting view, so in the row with three views the last one, with 21
    // inliers, never enters the tally.
    for (size_t v = 0; v < c.views.size() && early < 0; ++v) {
      if (tallyPassedView(&tally, c.views[v].inliers, c.views[v].similarity)) early = static_cast<int32_t>(v);
    }
    EXPECT_EQ(early, c.earlyAt) << c.name;
    if (early >= 0) continue;
    EXPECT_EQ(judgeTemplate(tally), c.verdict) << c.name;
    EXPECT_EQ(tallyMeanScore(tally), c.meanScore) << c.name;
  }
}

// The expected scores agree with (256 × inliers + 11) / 22 rounded down: 5 gives 1291 / 22 = 58
// and 21 gives 5387 / 22 = 244. The similarity passed is 0, yet 5, 8 and 9 inliers score as in the
// ladder table, so it has no part in the mean.
TEST(RecognitionLadder, ViewScoresRunFrom58To244) {
  struct Case {
    int32_t inliers, score;
  } cases[] = {{5, 58}, {8, 93}, {9, 105}, {21, 244}};
  for (const Case& c : cases) {
    RecognitionTally tally = emptyTally();
    tallyPassedView(&tally, c.inliers, 0);
    EXPECT_EQ(tallyMeanScore(tally), c.score) << c.inliers;
  }
  RecognitionTally two = emptyTally();
  tallyPassedView(&two, 5, 0);
  tallyPassedView(&two, 6, 0);
  EXPECT_EQ(tallyMeanScore(two), (58 + 70) / 2);
}

}  // namespace
