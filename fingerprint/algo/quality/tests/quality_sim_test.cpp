// GainQua on simulated impressions: quality falls with contrast and with
// noise, dry, wet and partial touches score below normal ones, and the
// share of normal impressions that pass the enrolment gates is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "alg_api.h"
#include "heap_checked_test.h"
#include "sim/finger/dataset.h"
#include "sim/finger/sensor_frame.h"

namespace {

namespace sf = sim::finger;

// Grades simulated finger touches through GainQua and checks how the results move as the touch
// gets worse. One shared data set supplies the touches. A test edits a copy of each touch, renders
// it and takes the median quality, or grades the unedited impressions against the two gates. Each
// grade needs both a capture and a map built from a finger frame and an empty frame of the same
// sensor.
constexpr int32_t kEnrolArea = 80;     // enrolment takes areas above this
constexpr int32_t kEnrolQuality = 65;  // and qualities above this

struct Grade {
  int32_t status;
  int32_t quality;
  int32_t area;
};

class QualitySimTest : public HeapCheckedTest {
 protected:
  static sf::Dataset& dataset() {
    // Built on first use and shared by the tests. With the dry, wet and partial shares at 0, those
    // conditions come in through the edits.
    static sf::Dataset set([] {
      sf::DatasetOptions o;
      o.seed = 16;
      o.fingers = 6;
      o.impressionsPerFinger = 4;
      o.impression.dryShare = 0;
      o.impression.wetShare = 0;
      o.impression.partialShare = 0;
      return o;
    }());
    return set;
  }

  // The capture and the difference map preprocessing would give: the raw
  // frame against a no-finger frame of the same sensor, |b − f| >> 4.
  static Grade grade(const sf::Impression& impression, uint64_t seed) {
    static const sf::SensorModel sensor = sf::SensorModel::make(3);
    const sf::Exposure exposure;
    const auto frame = sf::rawFrame(sensor, &impression, exposure, seed);
    // A different seed from the finger frame, so the two frames do not repeat the same random
    // draws.
    const auto background = sf::rawFrame(sensor, nullptr, exposure, seed + 1);
    std::vector<uint8_t> map(frame.size());
    for (size_t i = 0; i < map.size(); ++i) {
      // The shift makes differences up to 4095 fit a byte: 1600 becomes 100.
      map[i] = static_cast<uint8_t>(std::abs(static_cast<int32_t>(background[i]) - frame[i]) >> 4);
    }
    // Must stay a named local, because image holds a raw pointer into its pixels during the
    // GainQua call.
    sf::Image8 capture = sf::enhancedImage(impression);
    FpImage image{capture.pixels.data(), 80, 80, 8, 1, 1, 1};
    // Zeroed first, so quality and area have defined values even if the call does not write them.
    Grade g{};
    g.status = GainQua(&image, map.data(), &g.quality, &g.area);
    return g;
  }

  // Median quality over the set's touches, each changed by edit.
  template <typename Edit>
  static int32_t medianQuality(Edit edit) {
    std::vector<int32_t> q;
    for (int32_t f = 0; f < dataset().fingers(); ++f) {
      for (int32_t m = 0; m < dataset().impressionsPerFinger(); ++m) {
        sf::Touch touch = dataset().touch(f, m);
        edit(touch);
        const auto impression = sf::renderImpression(dataset().master(f), touch);
        // The seed depends on finger and impression, not on the edit, so every setting is compared
        // on the same random draws.
        q.push_back(grade(impression, dataset().impressionSeed(f, m, 16)).quality);
      }
    }
    std::sort(q.begin(), q.end());
    // With 6 * 4 = 24 touches this is the 13th smallest value, the upper of the two middle ones.
    return q[q.size() / 2];
  }
};

TEST_F(QualitySimTest, MedianQualityFallsWithContrastAndWithNoise) {
  std::vector<int32_t> byContrast, byNoise;
  // Both lists run from the mildest to the harshest setting, which the comparisons of neighbours
  // below rely on.
  for (double contrast : {210.0, 180.0, 150.0, 120.0, 90.0}) {
    byContrast.push_back(medianQuality([&](sf::Touch& t) { t.contrast = contrast; }));
  }
  for (double noise : {3.0, 10.0, 20.0, 35.0, 60.0}) {
    byNoise.push_back(medianQuality([&](sf::Touch& t) { t.noise = noise; }));
  }
  // Neighbouring steps may tie, since the quality is an integer. The strict checks on first and
  // last still demand a real drop.
  for (size_t i = 1; i < byContrast.size(); ++i) EXPECT_LE(byContrast[i], byContrast[i - 1]) << i;
  for (size_t i = 1; i < byNoise.size(); ++i) EXPECT_LE(byNoise[i], byNoise[i - 1]) << i;
  EXPECT_LT(byContrast.back(), byContrast.front());
  EXPECT_LT(byNoise.back(), byNoise.front());
  std::string line = "median nQua by contrast:";
  for (int32_t q : byContrast) line += " " + std::to_string(q);
  line += "; by noise:";
  for (int32_t q : byNoise) line += " " + std::to_string(q);
  RecordProperty("medians", line);
  std::printf("%s\n", line.c_str());
}

TEST_F(QualitySimTest, DryWetAndPartialTouchesScoreBelowNormalOnes) {
  // Sets moisture explicitly, so the baseline goes through the same edit and render path as the
  // other cases.
  const int32_t normal = medianQuality([](sf::Touch& t) { t.moisture = 0; });
  const int32_t dry = medianQuality([](sf::Touch& t) { t.moisture = -1; });
  const int32_t wet = medianQuality([](sf::Touch& t) { t.moisture = 1; });
  const int32_t partial = medianQuality([](sf::Touch& t) {
    t.coverage = 0.45;
    t.edgeDirection = 0.7;
  });
  EXPECT_LT(dry, normal);
  EXPECT_LT(wet, normal);
  EXPECT_LT(partial, normal);
  std::printf("median nQua normal %d dry %d wet %d partial %d\n", normal, dry, wet, partial);
}

TEST_F(QualitySimTest, ShareOfNormalImpressionsPassingTheEnrolmentGates) {
  int32_t passed = 0, total = 0;
  for (int32_t f = 0; f < dataset().fingers(); ++f) {
    for (int32_t m = 0; m < dataset().impressionsPerFinger(); ++m) {
      const Grade g = grade(dataset().impression(f, m), dataset().impressionSeed(f, m, 16));
      // Both gates are strict, so an area of exactly 80 or a quality of exactly 65 does not pass.
      passed += g.status == ALG_OK && g.area > kEnrolArea && g.quality > kEnrolQuality;
      ++total;
    }
  }
  std::printf("normal impressions passing GainQua and the enrolment gates: %d of %d\n", passed, total);
  RecordProperty("passing", std::to_string(passed) + " of " + std::to_string(total));
  // Requires a mixed outcome: gates that let through none or all of the 24 impressions would fail
  // here.
  EXPECT_GT(passed, 0);
  EXPECT_LT(passed, total);
}

}  // namespace
