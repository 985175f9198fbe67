// The scene of the synthetic-finger renderer: one simulated sensor (its
// per-pixel gain and fixed-pattern offsets) and, when placed, a finger's
// impression on it.
#ifndef SIM_SENSOR_FINGER_SCENE_H_
#define SIM_SENSOR_FINGER_SCENE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/finger/impression.h"
#include "sim/finger/sensor_frame.h"
#include "sim/sensor/scene.h"

namespace sim::sensor {

class FingerScene : public Scene {
 public:
  // The sensor of sensor_seed with nothing on it. exposure gives the finger's
  // depth and the temporal noise; its level is replaced by the chip's.
  explicit FingerScene(uint64_t sensor_seed, const sim::finger::Exposure& exposure = {});

  // Puts a finger on the sensor (a finger already there is replaced: that is
  // how it moves). The impression is copied.
  // Both end any motion.
  void place(const sim::finger::Impression& impression);
  void lift();
  // A touch that changes from frame to frame: the sensor holds touches[0]
  // now and each frame rendered takes the next touch (nullopt: nothing on
  // the sensor); after the last one the cycle starts again when repeat is
  // set, else the last one stays. An empty list lifts the finger.
  void play(std::vector<std::optional<sim::finger::Impression>> touches, bool repeat);
  // Temporal noise (standard deviation, counts) of later frames.
  void set_noise(double counts) { exposure_.noise = counts; }
  // Offset added to the chip's background level in later frames, as when
  // the sensor warms up.
  void set_drift(int32_t counts) { drift_ = counts; }

  void render(int32_t level, uint64_t frame_seed, uint16_t* frame) override;
  double contact_share() const override;

 private:
  sim::finger::SensorModel sensor_;
  sim::finger::Exposure exposure_;
  std::optional<sim::finger::Impression> finger_;
  std::vector<std::optional<sim::finger::Impression>> motion_;
  size_t motion_next_ = 0;
  bool motion_repeats_ = false;
  int32_t drift_ = 0;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_FINGER_SCENE_H_
