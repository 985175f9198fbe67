// Detector units on synthetic level stacks: the extremum test and its
// threshold, sub-pixel localisation of a known blob, the offset solver's
// boundaries, orientation peaks, the candidate cap and the selection.
#include <cmath>
#include <cstdint>
#include <vector>

#include "testing/heap_checked_test.h"
#include "features/keypoints.h"

namespace {

// Six 16-bit levels of one size; level s + 1 = level s + D_s.
class LevelStack {
 public:
  LevelStack(int32_t side, uint16_t start) : side_(side) {
    for (int i = 0; i < kPyramidLevels; ++i) {
      levels_[i] = createImage(side, side, 2);
      for (int p = 0; p < side * side; ++p) at(i, p) = start;
    }
  }
  ~LevelStack() {
    for (auto& level : levels_) releaseImageRef(&level);
  }
  uint16_t& at(int32_t level, int32_t p) { return static_cast<uint16_t*>(levels_[level]->data)[p]; }
  // Sets D_s(x, y) = value by raising every level above s.
  void addDifference(int32_t s, int32_t x, int32_t y, int32_t value) {
    for (int level = s + 1; level < kPyramidLevels; ++level) {
      at(level, y * side_ + x) = static_cast<uint16_t>(at(level, y * side_ + x) + value);
    }
  }
  // A Gaussian blob in D_s of the given amplitudes per scale 0 .. 4.
  void addBlob(double cx, double cy, double sigma, const double amplitude[5]) {
    for (int s = 0; s < 5; ++s)
      for (int y = 0; y < side_; ++y)
        for (int x = 0; x < side_; ++x) {
          const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          addDifference(s, x, y, static_cast<int32_t>(std::lround(amplitude[s] * std::exp(-r2 / (2 * sigma * sigma)))));
        }
  }
  AlgImage* const* levels() const { return levels_; }

 private:
  int32_t side_;
  AlgImage* levels_[kPyramidLevels];
};

class KeypointsTest : public HeapCheckedTest {};

TEST_F(KeypointsTest, ExtremumNeedsToExceedTheThresholdAndEveryNeighbour) {
  struct Case {
    int32_t centre;
    int32_t neighbourScale, neighbourValue;  // one neighbour of D at (10, 10)
    int32_t expected;
  };
  const Case cases[] = {
      {328, 2, 0, 0},   {329, 2, 0, 1},     {-328, 2, 0, 0}, {-329, 2, 0, 1},
      {500, 2, 500, 1},  // equal neighbours do not disqualify
      {500, 2, 501, 0},   {500, 1, 501, 0},  {500, 3, 501, 0},
      {-500, 3, -501, 0}, {-500, 1, -499, 1},
  };
  for (const Case& c : cases) {
    LevelStack stack(24, 30000);
    stack.addDifference(2, 10, 10, c.centre);
    if (c.neighbourScale == 2) {
      stack.addDifference(2, 11, 9, c.neighbourValue);
    } else {
      stack.addDifference(c.neighbourScale, 10, 11, c.neighbourValue);
    }
    EXPECT_EQ(isScaleExtremum(stack.levels(), 10, 10, 2, kExtremumThreshold), c.expected)
        << c.centre << " " << c.neighbourScale << " " << c.neighbourValue;
  }
}

TEST_F(KeypointsTest, LocalisationFindsTheSubPixelCentreOfABlob) {
  const double amplitude[5] = {-300, -700, -1200, -800, -400};
  for (const double cx : {20.3, 20.7, 19.6}) {
    LevelStack stack(40, 30000);
    const double cy = 19.8;
    stack.addBlob(cx, cy, 2.0, amplitude);
    FtrPoint point = {};
    int32_t edge = 0, sigma = 0;
    int32_t x = 20, y = 20, s = 2;
    ASSERT_EQ(localizeKeypoint(stack.levels(), &point, &edge, &sigma, &x, &y, &s, 1), 1) << cx;
    EXPECT_EQ(x, static_cast<int32_t>(std::lround(cx))) << cx;  // moved by one when 0.5 or more away
    EXPECT_EQ(s, 2);
    EXPECT_NEAR(point.x / 256.0, cx, 0.1) << cx;
    EXPECT_NEAR(point.y / 256.0, cy, 0.1) << cx;
    // An isotropic blob: tr² / det = 4, in Q10.
    EXPECT_NEAR(edge, 4096, 200) << cx;
    EXPECT_NEAR(sigma / 65536.0, 1.2 * std::pow(2.0, 2.0 / 3.0), 0.15) << cx;

    // Octave 2 pixels are two input pixels.
    FtrPoint coarse = {};
    x = 20, y = 20, s = 2;
    ASSERT_EQ(localizeKeypoint(stack.levels(), &coarse, &edge, &sigma, &x, &y, &s, 2), 1);
    EXPECT_NEAR(coarse.x, 2 * point.x, 1);
  }
}

TEST_F(KeypointsTest, LocalisationRejectsWeakEdgeLikeAndOutOfRangeExtrema) {
  const double blob[5] = {-300, -700, -1200, -800, -400};
  const double weak[5] = {-100, -250, -400, -260, -120};
  const double risingScale[5] = {-100, -300, -600, -1000, -1500};
  struct Case {
    const char* name;
    const double* amplitude;
    double cx;
    int32_t x;
  };
  const Case cases[] = {
      {"low contrast", weak, 20.0, 20},
      {"refined beyond scale 3", risingScale, 20.0, 20},
      {"within a pixel of the border", blob, 1.2, 2},
  };
  for (const Case& c : cases) {
    LevelStack stack(40, 30000);
    stack.addBlob(c.cx, 20.0, 2.0, c.amplitude);
    FtrPoint point = {};
    int32_t edge, sigma, x = c.x, y = 20, s = 2;
    EXPECT_EQ(localizeKeypoint(stack.levels(), &point, &edge, &sigma, &x, &y, &s, 1), 0) << c.name;
  }
  // A ridge along y: curvature only across it.
  LevelStack ridge(40, 30000);
  for (int s = 0; s < 5; ++s)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ridge.addDifference(s, x, y, static_cast<int32_t>(std::lround(blob[s] * std::exp(-(x - 20.0) * (x - 20.0) / 8))));
  FtrPoint point = {};
  int32_t edge, sigma, x = 20, y = 20, s = 2;
  EXPECT_EQ(localizeKeypoint(ridge.levels(), &point, &edge, &sigma, &x, &y, &s, 1), 0);
}

TEST_F(KeypointsTest, LocalisationThresholdsAtTheirBoundaries) {
  // A lone D_2 value c at (10, 10) has no gradient, so the offset is 0 and
  // the contrast is 2^15 × c; the diagonal pair q gives hxy = 2q against
  // hxx = hyy = −8c; an equal east neighbour puts the peak exactly half a
  // pixel away, which never converges.
  struct Case {
    const char* name;
    int32_t centre, diagonal, east;
    int32_t expected;
  };
  const Case cases[] = {
      {"contrast 654", 654, 0, 0, 0},
      {"contrast 655", 655, 0, 0, 1},
      {"contrast -654", -654, 0, 0, 0},
      {"contrast -655", -655, 0, 0, 1},
      {"curvature ratio just below 20", 672, 2431, 0, 1},
      {"curvature ratio 20", 672, 2432, 0, 0},
      {"offset of exactly half a pixel", 1000, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    LevelStack stack(24, 30000);
    stack.addDifference(2, 10, 10, c.centre);
    stack.addDifference(2, 11, 11, c.diagonal);
    stack.addDifference(2, 9, 9, c.diagonal);
    stack.addDifference(2, 11, 10, c.east);
    FtrPoint point = {};
    int32_t edge, sigma, x = 10, y = 10, s = 2;
    EXPECT_EQ(localizeKeypoint(stack.levels(), &point, &edge, &sigma, &x, &y, &s, 1), c.expected) << c.name;
  }
}

TEST_F(KeypointsTest, OffsetSolverBoundaries) {
  struct Case {
    int16_t hxx, gx;
    int32_t ox;
  };
  const Case cases[] = {
      {-8, 4, 2048}, {-8, -4, -2048}, {-8, 0, 0}, {-1000, 100, 409},
      {-1, 1000, 268435455},  // 1000 steps away: too far to represent
  };
  for (const Case& c : cases) {
    const int16_t hessian[kHessianEntries] = {c.hxx, -100, -100, 0, 0, 0};
    const int16_t gradient[3] = {c.gx, 0, 0};
    int32_t offset[3] = {7, 7, 7};
    EXPECT_EQ(solveSubpixelOffset(hessian, gradient, offset), 1);
    EXPECT_EQ(offset[0], c.ox) << c.hxx << " " << c.gx;
    EXPECT_EQ(offset[1], 0);
    EXPECT_EQ(offset[2], 0);
  }
  const int16_t singular[kHessianEntries] = {0, -100, -100, 0, 0, 0};
  const int16_t gradient[3] = {50, 60, 70};
  int32_t offset[3] = {7, 7, 7};
  solveSubpixelOffset(singular, gradient, offset);
  EXPECT_EQ(offset[0], 0);
  EXPECT_EQ(offset[1], 0);
  EXPECT_EQ(offset[2], 0);
}

TEST_F(KeypointsTest, DerivativesRefuseLargeValues) {
  LevelStack stack(16, 30000);
  int16_t hessian[kHessianEntries], gradient[3], centre;
  EXPECT_EQ(scaleSpaceDerivatives(stack.levels(), 8, 8, 2, hessian, gradient, &centre), 1);
  // D_2(9, 8) − D_2(7, 8) = 16384 gives a gradient of 32768.
  stack.addDifference(2, 9, 8, 16384);
  EXPECT_EQ(scaleSpaceDerivatives(stack.levels(), 8, 8, 2, hessian, gradient, &centre), 0);
  LevelStack mixed(16, 30000);
  mixed.addDifference(2, 9, 9, 8192);  // hxy = 8192
  EXPECT_EQ(scaleSpaceDerivatives(mixed.levels(), 8, 8, 2, hessian, gradient, &centre), 0);
  LevelStack below(16, 30000);
  below.addDifference(2, 9, 9, 8191);
  EXPECT_EQ(scaleSpaceDerivatives(below.levels(), 8, 8, 2, hessian, gradient, &centre), 1);
  EXPECT_EQ(hessian[kHxy], 8191);
}

TEST_F(KeypointsTest, OrientationPeaksAreStrictMaximaAboveFourFifths) {
  uint32_t flat[kOrientationBins];
  for (auto& h : flat) h = 500;
  int32_t angles[kOrientationBins];
  EXPECT_EQ(histogramPeaks(flat, 500, angles), 0);

  uint32_t twin[kOrientationBins] = {};
  twin[10] = twin[11] = 900;
  EXPECT_EQ(histogramPeaks(twin, 900, angles), 0);

  // A symmetric peak at bin 9 sits on the bin: angle = 9 × 25736 / 36 − π.
  uint32_t single[kOrientationBins] = {};
  single[8] = 300;
  single[9] = 1000;
  single[10] = 300;
  single[20] = 800;  // exactly 0.8 × 1000 (rounded): a second peak
  single[30] = 799;  // below it
  ASSERT_EQ(histogramPeaks(single, 1000, angles), 2);
  EXPECT_EQ(angles[0], (9 * 512 * 25736) / 18432 - 12868);
  EXPECT_EQ(angles[1], (20 * 512 * 25736) / 18432 - 12868);

  // An asymmetric peak moves towards its larger neighbour; bin 0's left
  // neighbour is bin 35.
  uint32_t wrap[kOrientationBins] = {};
  wrap[35] = 600;
  wrap[0] = 1000;
  wrap[1] = 200;
  ASSERT_EQ(histogramPeaks(wrap, 1000, angles), 1);
  EXPECT_LT(angles[0], 0 * 512 * 25736 / 18432 + 12868);
  EXPECT_GT(angles[0], 12000);  // wrapped to the end of the circle
}

TEST_F(KeypointsTest, SelectionKeepsTheLowestEdgeResponsesWithTiesByIndex) {
  for (const int32_t count : {5, 180, 181, 300}) {
    std::vector<FtrPoint> candidates(300);
    std::vector<pair> pairs(300);
    for (int32_t i = 0; i < count; ++i) {
      candidates[i] = FtrPoint{};
      candidates[i].flag = 1;
      candidates[i].x = static_cast<int16_t>(i);
      candidates[i].descriptor[0] = static_cast<uint32_t>(i);
      pairs[i] = pair{(i * 7) % 10, i};  // many equal edge responses
    }
    std::vector<FtrPoint> points(kMaxKeypoints);
    for (auto& p : points) p.flag = 9;
    const int32_t kept = selectKeypoints(candidates.data(), pairs.data(), count, points.data());
    ASSERT_EQ(kept, count > 180 ? 180 : count);
    if (count <= 180) {
      for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(points[i].x, i);
        EXPECT_EQ(points[i].flag, 1);  // copied whole
      }
      continue;
    }
    std::vector<pair> expected;
    for (int32_t edge = 0; edge < 10; ++edge)
      for (int32_t i = 0; i < count; ++i)
        if ((i * 7) % 10 == edge) expected.push_back(pair{edge, i});
    for (int32_t j = 0; j < 180; ++j) {
      EXPECT_EQ(points[j].x, expected[j].value) << count << " " << j;
      EXPECT_EQ(points[j].descriptor[0], static_cast<uint32_t>(expected[j].value));
      EXPECT_EQ(points[j].flag, 9);  // left as it was
    }
  }
}

TEST_F(KeypointsTest, OctaveStopsAtThreeHundredCandidates) {
  // A noisy stack has many extrema; start near the cap.
  LevelStack stack(80, 20000);
  uint32_t state = 12345;
  for (int s = 0; s < 5; ++s)
    for (int p = 0; p < 80 * 80; ++p) {
      state = state * 1103515245u + 12345u;
      stack.addDifference(s, p % 80, p / 80, static_cast<int32_t>((state >> 16) % 1500) - 750);
    }
  AlgImage* sharpened[kPyramidLevels];
  for (auto& image : sharpened) image = createImage(80, 80, 4);
  std::vector<FtrPoint> candidates(kMaxCandidates + 1);
  std::vector<pair> pairs(kMaxCandidates + 1);
  candidates[kMaxCandidates].x = 4321;
  pairs[kMaxCandidates] = pair{-5, -5};

  int32_t total = 0;
  ASSERT_TRUE(detectOctave(candidates.data(), pairs.data(), stack.levels(), sharpened, &total, 1));
  ASSERT_GT(total, 5) << "the fixture must produce several candidates";
  int32_t count = kMaxCandidates - 3;
  ASSERT_TRUE(detectOctave(candidates.data(), pairs.data(), stack.levels(), sharpened, &count, 1));
  EXPECT_EQ(count, kMaxCandidates);
  EXPECT_EQ(candidates[kMaxCandidates].x, 4321);
  EXPECT_EQ(pairs[kMaxCandidates].value, -5);
  for (int32_t i = kMaxCandidates - 3; i < kMaxCandidates; ++i) EXPECT_EQ(pairs[i].value, i);
  for (auto& image : sharpened) releaseImage(image);
}

}  // namespace
