/*
 * Checks raw sensor frames by their statistics: level and clipping, fixed pattern against temporal
 * noise, raised lines, the drop under a finger, and the grey picture made from a frame. A
 * SensorModel stands for one sensor, and rawFrame combines it with an exposure, an optional
 * impression and a noise seed, so a test isolates one influence by changing one argument. A null
 * impression gives the background frame. The test with a finger uses the single impression that
 * fullTouch renders once.
 */
#include "sim/finger/sensor_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace sim::finger {
namespace {

// The frame must not be empty, or the division is 0 / 0.
double mean(const std::vector<std::uint16_t>& frame) {
  double sum = 0;
  for (auto v : frame) sum += v;
  return sum / frame.size();
}

const Impression& fullTouch() {
  static const Impression impression = [] {
    MasterOptions options;
    options.pattern = PatternClass::kWhorl;
    static const MasterPrint print = MasterPrint::generate(21, options);
    Touch touch;
    // Position, rotation and seed are pinned so that each run sees the same contact map; the pixel
    // counts demanded of a touched frame depend on it.
    touch.center = {160, 200};
    touch.rotation = -0.3;
    touch.seed = 4;
    return renderImpression(print, touch);
  }();
  return impression;
}

TEST(SensorFrame, BackgroundMeanFollowsTheLevelWithinTwelveBits) {
  const SensorModel sensor = SensorModel::make(1);
  for (double level : {800.0, 1500.0, kCalibratedLevel, 2600.0, 3500.0}) {
    Exposure exposure;
    exposure.level = level;
    const auto frame = rawFrame(sensor, nullptr, exposure, 7);
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kSensorPixels));
    // Single pixels may stray much further; over the whole frame the fixed pattern and the noise
    // have to cancel to within one count.
    EXPECT_NEAR(mean(frame), level, 1.0) << level;
    EXPECT_LE(*std::max_element(frame.begin(), frame.end()), kMaxSample);
  }
  Exposure saturated;
  // Close enough to the top that the spread between pixels passes the limit. The brightest sample
  // must then sit exactly on it, clipped and not wrapped around.
  saturated.level = 4050;
  const auto frame = rawFrame(sensor, nullptr, saturated, 7);
  EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), kMaxSample);
}

TEST(SensorFrame, FixedPatternRepeatsAndTemporalNoiseDoesNot) {
  const SensorModel sensor = SensorModel::make(3);
  const Exposure exposure;
  const auto a = rawFrame(sensor, nullptr, exposure, 1);
  const auto b = rawFrame(sensor, nullptr, exposure, 2);
  // Same noise seed, other sensor: what differs from the first frame comes from the sensor model.
  const auto other = rawFrame(SensorModel::make(4), nullptr, exposure, 1);
  double noise = 0, pattern = 0, sensors = 0;
  for (int i = 0; i < kSensorPixels; ++i) {
    noise += (a[i] - b[i]) * (a[i] - b[i]);
    pattern += (a[i] - kCalibratedLevel) * (a[i] - kCalibratedLevel);
    sensors += (a[i] - other[i]) * (a[i] - other[i]);
  }
  // Two frames differ by the temporal noise alone: √2 × its deviation.
  EXPECT_NEAR(std::sqrt(noise / kSensorPixels), exposure.noise * std::sqrt(2.0), 1.0);
  EXPECT_GT(std::sqrt(pattern / kSensorPixels), 4 * exposure.noise);
  EXPECT_GT(std::sqrt(sensors / kSensorPixels), 4 * exposure.noise);
  // The noise depends on the seed alone, so repeating a call gives the same frame sample for
  // sample.
  EXPECT_EQ(rawFrame(sensor, nullptr, exposure, 1), a);
}

TEST(SensorFrame, DefectiveLinesStandOutFromTheirNeighbours) {
  const SensorModel sensor = SensorModel::make(5);
  // Leaves out the first and last columns, since the left one is raised itself and would shift the
  // row means.
  auto rowMean = [&](int y) {
    double sum = 0;
    for (int x = 1; x < kSensorWidth - 1; ++x) sum += sensor.offset[y * kSensorWidth + x];
    return sum / (kSensorWidth - 2);
  };
  for (int y : {0, 19, 39, 59, 79}) {
    // Row 79 has no row below it and is compared with row 78; row 39, for example, is compared
    // with row 40.
    const int neighbour = y == 79 ? 78 : y + 1;
    EXPECT_GT(rowMean(y) - rowMean(neighbour), 60) << y;
  }
  double left = 0, inner = 0;
  // The first and last rows are among the raised ones tested above, so they stay out of the column
  // sums.
  for (int y = 1; y < kSensorHeight - 1; ++y) {
    left += sensor.offset[y * kSensorWidth];
    inner += sensor.offset[y * kSensorWidth + 1];
  }
  EXPECT_GT((left - inner) / (kSensorHeight - 2), 60);
}

TEST(SensorFrame, TouchingLowersSamplesRidgesMoreThanValleys) {
  const SensorModel sensor = SensorModel::make(6);
  const Exposure exposure;
  const auto background = rawFrame(sensor, nullptr, exposure, 10);
  const auto frame = rawFrame(sensor, &fullTouch(), exposure, 11);
  double ridgeDrop = 0, valleyDrop = 0;
  int ridges = 0, valleys = 0, strongDrop = 0, changed = 0;
  for (int i = 0; i < kSensorPixels; ++i) {
    // The 16-bit samples are promoted to int, so noise can make the drop negative without
    // wrapping.
    const int drop = background[i] - frame[i];
    const float contact = fullTouch().contact[i];
    if (contact > 0.9f) ridgeDrop += drop, ++ridges;
    // Pixels without contact are left out, and so are those from 0.35 to 0.9, which are neither
    // clear valley nor clear ridge.
    if (contact > 0 && contact < 0.35f) valleyDrop += drop, ++valleys;
    strongDrop += drop > 256;
    changed += std::abs(drop) > 100;
  }
  // These two also guard the divisions below.
  ASSERT_GT(ridges, 200);
  ASSERT_GT(valleys, 200);
  EXPECT_GT(valleyDrop / valleys, 60);
  EXPECT_GT(ridgeDrop / ridges, 2.5 * valleyDrop / valleys);
  // Enough for the acquisition's frame-difference finger test (more than
  // 2,500 pixels over 256 darker) and for the flat-field model to learn
  // (more than 5,125 pixels changed by over 100).
  EXPECT_GT(strongDrop, 2500);
  EXPECT_GT(changed, 5125);
}

TEST(SensorFrame, RefusesAFingerWithoutAFullContactMap) {
  Impression empty;
  // Both functions must throw rather than index into a contact map that is too small.
  EXPECT_THROW(rawFrame(SensorModel::make(1), &empty, {}, 1), std::invalid_argument);
  EXPECT_THROW(enhancedImage(empty), std::invalid_argument);
}

TEST(SensorFrame, RawPictureMapsTheRangeOntoGrey) {
  std::vector<std::uint16_t> frame(kSensorPixels, 1000);
  frame[0] = 0;
  frame[1] = 4095;
  frame[2] = 3000;
  // With the range 1000 .. 3000, sample 0 clamps to black, 4095 clamps to white, and the two ends
  // map exactly to 0 and 255.
  const Image8 picture = rawPicture(frame, 1000, 3000);
  EXPECT_EQ(picture.pixels[0], 0);
  EXPECT_EQ(picture.pixels[1], 255);
  EXPECT_EQ(picture.pixels[2], 255);
  EXPECT_EQ(picture.pixels[3], 0);
  // Uses the default range, and a frame of ten samples shows that the length need not be that of
  // the sensor.
  EXPECT_EQ(rawPicture(std::vector<std::uint16_t>(10, 4095)).pixels[5], 255);
}

}  // namespace
}  // namespace sim::finger
