// Smooth seeded noise over the plane: random values on a square lattice of
// `cell` pixels, blended with a C² fade. Values lie in [0, 1]; the same
// seed gives the same field everywhere. Used for slowly varying skin
// properties (dryness, moisture) and the elastic distortion.
#ifndef SIM_FINGER_SRC_VALUE_NOISE_H_
#define SIM_FINGER_SRC_VALUE_NOISE_H_

#include <cstdint>

namespace sim::finger {

class ValueNoise {
 public:
  ValueNoise(std::uint64_t seed, double cell) : seed_(seed), inverseCell_(1.0 / cell) {}
  double at(double x, double y) const;

 private:
  double lattice(std::int64_t ix, std::int64_t iy) const;

  std::uint64_t seed_;
  double inverseCell_;
};

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_VALUE_NOISE_H_
