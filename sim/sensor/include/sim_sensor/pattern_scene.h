// A simple deterministic scene: a fixed-pattern background and, when placed,
// a round finger with straight diagonal ridges.
//
// It stands in for the synthetic-finger renderer where a test needs nothing
// but a predictable frame: samples are level + fixed-pattern offset
// (±45 counts) + temporal noise (±6 counts), and a finger lowers them by up to
// 30 % of the level on its ridges and a quarter of that in its valleys.
#ifndef SIM_SENSOR_PATTERN_SCENE_H_
#define SIM_SENSOR_PATTERN_SCENE_H_

#include <cstdint>
#include <vector>

#include "sim_sensor/scene.h"

namespace sim::sensor {

class PatternScene : public Scene {
 public:
  explicit PatternScene(uint64_t seed = 1);

  // Puts the finger with its centre at (x, y) in pixels and the given radius;
  // a finger already placed moves there.
  void place_finger(int32_t x, int32_t y, int32_t radius);
  void lift_finger();

  void render(int32_t level, uint64_t frame_seed, uint16_t* frame) override;
  double contact_share() const override;

 private:
  std::vector<int16_t> offset_;   // fixed-pattern offset per pixel
  std::vector<uint8_t> contact_;  // per pixel, 256 = full ridge contact
  int32_t touched_pixels_ = 0;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_PATTERN_SCENE_H_
