/*
 * Turns an impression's contact map into an 8-bit picture with dark ridges, bright valleys and
 * white where nothing touches.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "random.h"
#include "sim/finger/impression.h"

namespace sim::finger {
namespace {

// Valleys in full contact come out this bright; ridges `contrast` darker.
constexpr double kValleyLevel = 235;
constexpr std::uint64_t kNoiseTag = 5;

}  // namespace

Image8 enhancedImage(const Impression& impression) {
  if (impression.contact.size() != static_cast<std::size_t>(kSensorPixels) ||
      impression.contactMask.size() != static_cast<std::size_t>(kSensorPixels)) {
    throw std::invalid_argument("the impression's maps are not 80 x 80");
  }
  const Touch& touch = impression.touch;
  Image8 image(kSensorWidth, kSensorHeight, 255);
  Random noise(deriveSeed(touch.seed, kNoiseTag));
  const double valley = touch.valleyContact;
  for (int i = 0; i < kSensorPixels; ++i) {
    // Drawn before the mask test, so a pixel's noise depends on its position and not on how many
    // pixels touched before it.
    const double n = touch.noise * noise.gaussian();
    if (!impression.contactMask[i]) continue;
    // Rescales contact so that a plain valley gives 0 and full contact 1. With contrast 150 and no
    // noise, full contact comes out at 235 − 150 = 85.
    const double ridge = (impression.contact[i] - valley) / (1 - valley);
    const double level = kValleyLevel - touch.contrast * ridge + n;
    image.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(level), 0.0, 255.0));
  }
  return image;
}

}  // namespace sim::finger
