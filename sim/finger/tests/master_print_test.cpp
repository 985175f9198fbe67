/*
 * Checks generated master prints from several sides: repeatability from the seed, singularities
 * per pattern class, pattern names, ridge period and orientation, minutia density, the grey
 * picture and sampling between pixels. Tests that need just some print take it from sharedMaster,
 * which builds five of them on first use and keeps them for the rest of the run; the others
 * generate their own because the seed or the class matters there. The statistical tests hand ridge
 * values to the analysis functions and compare the answers with the print's own periodAt and
 * orientationAt, or with fixed bounds.
 */
#include "sim/finger/master_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "print_analysis.h"

namespace sim::finger {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;

// Masters are the expensive part; the tests share a few.
const MasterPrint& sharedMaster(int index) {
  // A function-local static is filled on the first call, so a run filtered to other tests does not
  // pay for it. Print i has seed 100 + i and class classes[i]; index must lie in 0 .. 4 because it
  // is not checked.
  static const std::vector<MasterPrint> masters = [] {
    std::vector<MasterPrint> all;
    const PatternClass classes[] = {PatternClass::kLeftLoop, PatternClass::kWhorl, PatternClass::kArch,
                                    PatternClass::kRightLoop, PatternClass::kTentedArch};
    for (int i = 0; i < 5; ++i) {
      MasterOptions options;
      options.pattern = classes[i];
      all.push_back(MasterPrint::generate(100 + i, options));
    }
    return all;
  }();
  return masters[index];
}

// Looks at the four corner pixels alone, which speaks for the whole square as long as the finger's
// outline is convex. The far corner is the last pixel inside: top 20 and size 48 test rows 20 and
// 67.
bool squareOnFinger(const MasterPrint& m, int left, int top, int size, double inset) {
  for (int y : {top, top + size - 1}) {
    for (int x : {left, left + size - 1}) {
      if (m.insideDistance({double(x), double(y)}) < inset) return false;
    }
  }
  return true;
}

TEST(MasterPrint, SameSeedSameRidgesDifferentSeedDifferentRidges) {
  const MasterPrint a = MasterPrint::generate(42);
  const MasterPrint b = MasterPrint::generate(42);
  const MasterPrint c = MasterPrint::generate(43);
  int different = 0;
  for (int y = 0; y < kMasterHeight; ++y) {
    for (int x = 0; x < kMasterWidth; ++x) {
      // An ASSERT stops at the first differing pixel instead of reporting a failure for each one.
      ASSERT_EQ(a.ridge(x, y), b.ridge(x, y)) << x << "," << y;
      // Compares signs, not values, so it counts pixels that change between ridge and valley; 0
      // counts as valley. Unrelated patterns would disagree on about half the pixels, so the bound
      // of a quarter leaves room.
      different += (a.ridge(x, y) > 0) != (c.ridge(x, y) > 0);
    }
  }
  EXPECT_EQ(a.pattern(), b.pattern());
  EXPECT_GT(different, kMasterWidth * kMasterHeight / 4);
}

TEST(MasterPrint, EachClassHasItsCoresAndDeltas) {
  struct Case {
    PatternClass pattern;
    int cores;
    int deltas;
  };
  const Case cases[] = {{PatternClass::kArch, 0, 0},
                        {PatternClass::kTentedArch, 1, 1},
                        {PatternClass::kLeftLoop, 1, 1},
                        {PatternClass::kRightLoop, 1, 1},
                        {PatternClass::kWhorl, 2, 2}};
  for (const Case& c : cases) {
    MasterOptions options;
    options.pattern = c.pattern;
    const MasterPrint m = MasterPrint::generate(7, options);
    EXPECT_EQ(m.pattern(), c.pattern);
    const auto cores = std::count_if(m.singularities().begin(), m.singularities().end(),
                                     [](const Singularity& s) { return s.core; });
    EXPECT_EQ(cores, c.cores) << patternName(c.pattern);
    // A singularity is either a core or a delta, so whatever is not flagged as a core is counted
    // as a delta.
    EXPECT_EQ(static_cast<int>(m.singularities().size()) - cores, c.deltas) << patternName(c.pattern);
    for (const Singularity& s : m.singularities()) {
      EXPECT_GT(m.insideDistance(s.at), 20) << patternName(c.pattern);
    }
  }
}

TEST(MasterPrint, PatternNamesRoundTrip) {
  // The cast relies on the five classes being numbered 0 to 4 without gaps; a new class needs a
  // higher bound here.
  for (int i = 0; i < 5; ++i) {
    const auto pattern = static_cast<PatternClass>(i);
    EXPECT_EQ(parsePattern(patternName(pattern)), pattern);
  }
  // A fragment shared by two names must not match either of them.
  EXPECT_EQ(parsePattern("loop"), std::nullopt);
  EXPECT_EQ(parsePattern(""), std::nullopt);
}

TEST(MasterPrint, PeriodsStayInTheRequestedRange) {
  const MasterOptions options;  // the shared masters use the default range
  const MasterPrint& m = sharedMaster(0);
  double low = 1e9, high = 0;
  for (int y = 0; y < kMasterHeight; y += 5) {
    for (int x = 0; x < kMasterWidth; x += 5) {
      const double p = m.periodAt({double(x), double(y)});
      low = std::min(low, p);
      high = std::max(high, p);
    }
  }
  EXPECT_GE(low, options.minPeriod);
  EXPECT_LE(high, options.maxPeriod);
  // A constant period would pass both range checks, so the spread is tested separately.
  EXPECT_GT(high - low, 0.5) << "the period should vary across the print";
}

// The grown ridges follow the model: the local spectrum of 48 × 48 windows
// away from cores and deltas peaks at the model's period and orientation.
// Ridges that fan out or close in cannot keep the model period exactly
// until a minutia appears, so single windows may be off by up to ~15 %.
TEST(MasterPrint, LocalSpectrumAgreesWithTheModel) {
  for (int index = 0; index < 5; ++index) {
    const MasterPrint& m = sharedMaster(index);
    int windows = 0, periodHits = 0, orientationHits = 0;
    double periodError = 0;
    // Windows step by their own size and so do not overlap; each pixel counts at most once in the
    // averages.
    for (int top = 20; top + 48 <= kMasterHeight; top += 48) {
      for (int left = 20; left + 48 <= kMasterWidth; left += 48) {
        // Pixels 0 .. 47 of a window have their middle at 23.5, not 24.
        const Point centre{left + 23.5, top + 23.5};
        if (!squareOnFinger(m, left, top, 48, 0)) continue;
        double nearest = 1e9;
        for (const Singularity& s : m.singularities()) {
          nearest = std::min(nearest, std::hypot(s.at.x - centre.x, s.at.y - centre.y));
        }
        // The corners of a window lie about 33 pixels from its centre (23.5 × √2), so a distance
        // of 45 keeps each core and delta well outside the window, where one plane wave can still
        // describe the ridges.
        if (nearest < 45) continue;
        const auto wave = analysis::dominantWave([&](int x, int y) { return m.ridge(x, y); }, left, top, 48);
        const double relative = std::fabs(wave.period - m.periodAt(centre)) / m.periodAt(centre);
        ++windows;
        periodError += relative;
        periodHits += relative <= 0.15;
        orientationHits += analysis::orientationGap(wave.orientation, m.orientationAt(centre)) <= 12 * kDegree;
      }
    }
    SCOPED_TRACE(patternName(m.pattern()));
    // Stops before the division below could see zero windows, and makes the shares meaningful:
    // with 15 windows, 13 must match in period and 14 in orientation.
    ASSERT_GE(windows, 15);
    EXPECT_LT(periodError / windows, 0.07);
    EXPECT_GE(periodHits, windows * 0.85);
    EXPECT_GE(orientationHits, windows * 0.9);
  }
}

// Ridge endings and bifurcations arise from the growth: a few in every
// 80 × 80 window (4 × 4 mm), as on real fingertips (about 0.2 to 0.6 per
// square millimetre).
TEST(MasterPrint, MinutiaePerSensorWindowInTheNaturalRange) {
  for (int index = 0; index < 5; ++index) {
    const MasterPrint& m = sharedMaster(index);
    std::vector<std::uint8_t> ridges(static_cast<std::size_t>(kMasterWidth) * kMasterHeight);
    for (int y = 0; y < kMasterHeight; ++y) {
      for (int x = 0; x < kMasterWidth; ++x) {
        // Cutting the map 2 pixels inside the outline makes ridges stop there, and thinning
        // reports such stops as endings. The inset of 8 below keeps the counting windows away from
        // them.
        ridges[y * kMasterWidth + x] = m.ridge(x, y) > 0 && m.insideDistance({double(x), double(y)}) > 2;
      }
    }
    const auto minutiae = analysis::findMinutiae(ridges, kMasterWidth, kMasterHeight);
    std::vector<int> counts;
    // Windows advance by half their size, so one minutia can count in up to four of them. This
    // gives more samples from the same print.
    for (int top = 0; top + 80 <= kMasterHeight; top += 40) {
      for (int left = 0; left + 80 <= kMasterWidth; left += 40) {
        if (!squareOnFinger(m, left, top, 80, 8)) continue;
        counts.push_back(static_cast<int>(std::count_if(minutiae.begin(), minutiae.end(), [&](const auto& q) {
          return q.x >= left && q.x < left + 80 && q.y >= top && q.y < top + 80;
        })));
      }
    }
    SCOPED_TRACE(patternName(m.pattern()));
    ASSERT_GE(counts.size(), 20u);
    std::sort(counts.begin(), counts.end());
    // Needs the sorted order; for an even number of windows this is the upper of the two middle
    // counts. The same order makes counts.back() the maximum.
    const int median = counts[counts.size() / 2];
    EXPECT_GE(median, 2);
    EXPECT_LE(median, 10);
    EXPECT_LE(counts.back(), 20);
    const auto empty = std::count(counts.begin(), counts.end(), 0);
    // The integer division rounds down: with 20 windows, 3 may be empty.
    EXPECT_LE(empty, static_cast<long>(counts.size() / 6));
  }
}

TEST(MasterPrint, PictureShowsRidgesDarkAndOffFingerWhite) {
  const MasterPrint& m = sharedMaster(1);
  const Image8 picture = m.picture();
  ASSERT_EQ(picture.width, kMasterWidth);
  ASSERT_EQ(picture.height, kMasterHeight);
  EXPECT_EQ(picture.at(0, 0), 255);  // corner outside the rounded tip
  for (int x = 100; x < 220; ++x) {
    // Only clear ridges and clear valleys are judged; values between -0.8 and 0.8 lie on the
    // flanks, where the grey is left open.
    if (m.ridge(x, 200) > 0.8f) {
      EXPECT_LT(picture.at(x, 200), 60);
    } else if (m.ridge(x, 200) < -0.8f) {
      EXPECT_GT(picture.at(x, 200), 190);
    }
  }
}

TEST(MasterPrint, RidgeAtInterpolatesAndIsZeroOutside) {
  const MasterPrint& m = sharedMaster(0);
  EXPECT_EQ(m.ridgeAt({100, 120}), m.ridge(100, 120));
  // Halfway between two columns on a whole row, linear interpolation gives the plain average of
  // the two pixels.
  EXPECT_NEAR(m.ridgeAt({100.5, 120}), 0.5 * (m.ridge(100, 120) + m.ridge(101, 120)), 1e-6);
  EXPECT_EQ(m.ridgeAt({-5, 10}), 0);
  EXPECT_EQ(m.ridgeAt({10, kMasterHeight + 3.0}), 0);
  EXPECT_FALSE(m.onFinger({-1, 200}));
  EXPECT_TRUE(m.onFinger({160, 200}));
}

}  // namespace
}  // namespace sim::finger
