// Measurements that tests take of generated prints: the dominant ridge
// wave of a window (local spectrum) and ridge endings and bifurcations of a
// binary ridge map (thinning and crossing numbers).
#ifndef SIM_FINGER_TESTS_PRINT_ANALYSIS_H_
#define SIM_FINGER_TESTS_PRINT_ANALYSIS_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace sim::finger::analysis {

struct RidgeWave {
  double period = 0;       // pixels
  double orientation = 0;  // ridge tangent, radians in [0, π)
};

// The strongest plane wave (period 4 .. 16 px) in the size × size window
// whose top-left pixel is (left, top) of the image `values`, after removing
// the mean and applying a Hann window.
RidgeWave dominantWave(const std::function<double(int x, int y)>& values, int left, int top, int size);

struct Minutia {
  int x = 0;
  int y = 0;
  bool ending = true;  // false: bifurcation
};

// Endings and bifurcations of the ridges of a binary map (1 = ridge), found
// by thinning the ridges to one pixel and reading crossing numbers.
std::vector<Minutia> findMinutiae(std::vector<std::uint8_t> ridges, int width, int height);

// Smallest difference between two ridge orientations, radians in [0, π/2].
double orientationGap(double a, double b);

}  // namespace sim::finger::analysis

#endif  // SIM_FINGER_TESTS_PRINT_ANALYSIS_H_
