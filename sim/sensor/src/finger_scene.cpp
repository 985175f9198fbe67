#include "sim/sensor/finger_scene.h"

#include <algorithm>
#include <vector>

namespace sim::sensor {

static_assert(kFramePixels == sim::finger::kSensorPixels);

FingerScene::FingerScene(uint64_t sensor_seed, const sim::finger::Exposure& exposure)
    : sensor_(sim::finger::SensorModel::make(sensor_seed)), exposure_(exposure) {}

void FingerScene::render(int32_t level, uint64_t frame_seed, uint16_t* frame) {
  sim::finger::Exposure exposure = exposure_;
  exposure.level = level + drift_;
  const std::vector<uint16_t> samples =
      sim::finger::rawFrame(sensor_, finger_ ? &*finger_ : nullptr, exposure, frame_seed);
  std::copy(samples.begin(), samples.end(), frame);
}

double FingerScene::contact_share() const { return finger_ ? finger_->coverage() : 0.0; }

}  // namespace sim::sensor
