// Flat-field round trips on simulated raw frames: a sensor with a known
// per-pixel gain is shown an evenly pressed finger frame after frame; the
// learned model's whole gain (localGain × profile × gainMap) must then be
// proportional to the sensor's gain, and a noise-free frame must come out
// flat.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "frames/flat_field.h"
#include "frames/frame_background.h"
#include "frames/gain_profile.h"
#include "testing/heap_checked_test.h"
#include "sim/finger/impression.h"
#include "sim/finger/sensor_frame.h"

namespace {

using sim::finger::Exposure;
using sim::finger::Impression;
using sim::finger::SensorModel;

// An even contact over the whole sensor, as from a flat calibration target.
Impression evenContact(float strength) {
  Impression impression;
  impression.contact.assign(sim::finger::kSensorPixels, strength);
  impression.contactMask.assign(sim::finger::kSensorPixels, 1);
  return impression;
}

// Root-mean-square and largest absolute value of a / mean(a) − b / mean(b).
struct Deviation {
  double rms, max;
};

Deviation relativeDeviation(const std::vector<double>& a, const std::vector<double>& b) {
  double meanA = 0, meanB = 0;
  for (size_t i = 0; i < a.size(); ++i) meanA += a[i], meanB += b[i];
  meanA /= a.size();
  meanB /= b.size();
  double sum = 0, max = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double e = a[i] / meanA - b[i] / meanB;
    sum += e * e;
    max = std::max(max, std::abs(e));
  }
  return {std::sqrt(sum / a.size()), max};
}

class FlatFieldSimTest : public HeapCheckedTest {};

TEST_F(FlatFieldSimTest, LearnsTheSensorGainAndFlattensItsFrames) {
  struct Case {
    uint64_t sensorSeed;
    double gainSpread;
  };
  const Case cases[] = {{1, 0.03}, {2, 0.03}, {3, 0.06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensorSeed);
    sim::finger::SensorOptions options;
    options.gainSpread = c.gainSpread;
    const SensorModel sensor = SensorModel::make(c.sensorSeed, options);
    Exposure quiet;
    quiet.noise = 0;
    const std::vector<uint16_t> background = sim::finger::rawFrame(sensor, nullptr, quiet, 0);
    auto state = std::make_unique<PreProcessState>();
    // The trusted application's setting: a finger lowers the samples, the
    // background is the raw frame.
    learnBackground(background.data(), state.get(), true, false);
    state->responseCount = 0;
    state->learnCount = 0;

    const Impression finger = evenContact(0.8f);
    for (uint64_t k = 0; k < 150; ++k) {
      const std::vector<uint16_t> frame = sim::finger::rawFrame(sensor, &finger, Exposure{}, 1000 + k);
      ASSERT_EQ(flatFieldCorrect(frame.data(), state.get(), true, false), 1);
    }
    EXPECT_EQ(state->responseCount, 150);
    EXPECT_EQ(state->learnCount, 30);

    // The whole gain of a noise-free probe, against the sensor's gain.
    const std::vector<uint16_t> probe = sim::finger::rawFrame(sensor, &finger, quiet, 0);
    std::vector<int16_t> profile(kFramePixels);
    gainProfile(probe.data(), profile.data(), state->background);
    std::vector<double> learned(kFramePixels), truth(kFramePixels), raw(kFramePixels), flat(kFramePixels);
    for (int i = 0; i < kFramePixels; ++i) {
      learned[i] = state->localGain[i] / 8192.0 * (-profile[i] / 8192.0) * (state->gainMap[i] / 8192.0);
      truth[i] = sensor.gain[i];
      raw[i] = double(state->background[i]) - probe[i];
    }
    const std::vector<double> ones(kFramePixels, 1.0);
    const Deviation before = relativeDeviation(raw, ones);
    const Deviation model = relativeDeviation(learned, truth);
    ASSERT_EQ(flatFieldCorrect(probe.data(), state.get(), true, false), 1);
    for (int i = 0; i < kFramePixels; ++i) flat[i] = state->corrected[i];
    const Deviation after = relativeDeviation(flat, ones);
    // The raw difference shows the gain pattern; the learned gain follows
    // it to about 0.15 % (the frames' noise averaged over the counts) and
    // the corrected probe is as flat.
    EXPECT_GT(before.rms, 0.8 * c.gainSpread);
    EXPECT_LT(model.rms, 0.003);
    EXPECT_LT(model.max, 0.012);
    EXPECT_LT(after.rms, 0.003);
    EXPECT_LT(after.max, 0.012);
  }
}

}  // namespace
