#include <algorithm>

#include "exact_math.h"
#include "random.h"
#include "sim/finger/impression.h"

namespace sim::finger {
namespace {

// The sensor centre lands at least this far inside the fingertip outline,
// so that at least about two thirds of the sensor sees skin.
constexpr double kCenterInset = 24;

}  // namespace

Touch drawTouch(const MasterPrint& master, std::uint64_t seed, const ImpressionOptions& options) {
  Random random(seed);
  Touch touch;
  // Rejection sampling over the print (or the placement disc); the outline
  // covers most of it, so a handful of draws suffice. The print's middle is
  // the fallback.
  const Point middle{kMasterWidth / 2.0, kMasterHeight / 2.0};
  const double radius = options.placementRadius;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const Point p = radius > 0 ? Point{random.uniform(middle.x - radius, middle.x + radius),
                                       random.uniform(middle.y - radius, middle.y + radius)}
                               : Point{random.uniform(0, kMasterWidth - 1), random.uniform(0, kMasterHeight - 1)};
    const double dx = p.x - middle.x, dy = p.y - middle.y;
    if (radius > 0 && dx * dx + dy * dy > radius * radius) continue;
    if (master.insideDistance(p) >= kCenterInset) {
      touch.center = p;
      break;
    }
  }
  touch.rotation = random.uniform(-1, 1) * options.maxRotationDegrees * kPi / 180;
  touch.distortion = random.uniform(0, options.maxDistortion);
  touch.pressure = random.uniform(options.minPressure, options.maxPressure);
  const double skin = random.uniform();
  if (skin < options.dryShare) {
    touch.moisture = -random.uniform(0.4, 1.0);
  } else if (skin < options.dryShare + options.wetShare) {
    touch.moisture = random.uniform(0.4, 1.0);
  } else {
    touch.moisture = random.uniform(-0.2, 0.2);
  }
  const bool partial = random.uniform() < options.partialShare;
  const double coverage = random.uniform(options.minCoverage, 0.95);
  const double edgeDirection = random.uniform(0, 2 * kPi);
  if (partial) {
    touch.coverage = std::clamp(coverage, 0.0, 1.0);
    touch.edgeDirection = edgeDirection;
  }
  touch.valleyContact = random.uniform(0.18, 0.32);
  touch.contrast = random.uniform(options.minContrast, options.maxContrast);
  touch.noise = random.uniform(options.minNoise, options.maxNoise);
  touch.seed = random.next();
  return touch;
}

}  // namespace sim::finger
