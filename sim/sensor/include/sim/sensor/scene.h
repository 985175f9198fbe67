// What lies on the simulated sensor.
//
// The chip model owns the electrical side (registers, gain-dependent
// background level, trigger comparator, line stream); a Scene supplies what
// the sensor sees at a given background level: the raw samples of one frame
// and how much of the sensor a finger covers.
#ifndef SIM_SENSOR_SCENE_H_
#define SIM_SENSOR_SCENE_H_

#include <cstdint>

#include "frame_geometry.h"

namespace sim::sensor {

inline constexpr int32_t kFrameLines = ::kFrameHeight;
inline constexpr int32_t kLinePixels = ::kFrameWidth;
inline constexpr int32_t kFramePixels = ::kFramePixels;
inline constexpr int32_t kMaxSample = 4095;

class Scene {
 public:
  virtual ~Scene() = default;

  // Writes kFramePixels 12-bit samples (row-major) of one frame taken at the
  // background level `level` (the mean of an empty sensor) into frame. The
  // same level and frame_seed give the same frame.
  virtual void render(int32_t level, uint64_t frame_seed, uint16_t* frame) = 0;

  // Share of the sensor that a finger touches, 0 (no finger) to 1.
  virtual double contact_share() const = 0;
};

}  // namespace sim::sensor

#endif  // SIM_SENSOR_SCENE_H_
