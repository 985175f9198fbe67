/*
 * Renders frames of a synthetic finger, still or moving, on one seeded sensor. Rendering and the
 * contact share both read the current finger. While a motion list is set, each render first
 * replaces that finger with the list's next touch.
 */
#include "sim/sensor/finger_scene.h"

#include <algorithm>
#include <vector>

namespace sim::sensor {

static_assert(kFramePixels == sim::finger::kSensorPixels);

FingerScene::FingerScene(uint64_t sensor_seed, const sim::finger::Exposure& exposure)
    : sensor_(sim::finger::SensorModel::make(sensor_seed)), exposure_(exposure) {}

void FingerScene::place(const sim::finger::Impression& impression) {
  // A list left in place would overwrite the new finger at the next render.
  motion_.clear();
  finger_ = impression;
}

void FingerScene::lift() {
  motion_.clear();
  finger_.reset();
}

void FingerScene::play(std::vector<std::optional<sim::finger::Impression>> touches, bool repeat) {
  motion_ = std::move(touches);
  motion_next_ = 0;
  motion_repeats_ = repeat;
  finger_ = motion_.empty() ? std::nullopt : motion_.front();
}

void FingerScene::render(int32_t level, uint64_t frame_seed, uint16_t* frame) {
  if (!motion_.empty()) {
    // The index may equal the size after the last touch, so it is brought back before use. Three
    // touches render as 0, 1, 2, then 0 again when repeating, else 2 from then on.
    if (motion_next_ == motion_.size()) motion_next_ = motion_repeats_ ? 0 : motion_.size() - 1;
    finger_ = motion_[motion_next_++];
  }
  sim::finger::Exposure exposure = exposure_;
  exposure.level = level + drift_;
  const std::vector<uint16_t> samples =
      sim::finger::rawFrame(sensor_, finger_ ? &*finger_ : nullptr, exposure, frame_seed);
  std::copy(samples.begin(), samples.end(), frame);
}

double FingerScene::contact_share() const { return finger_ ? finger_->coverage() : 0.0; }

}  // namespace sim::sensor
