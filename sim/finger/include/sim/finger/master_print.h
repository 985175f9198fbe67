// Master prints: whole synthetic fingertips.
//
// A master print is the ridge pattern of one fingertip at the sensor's pitch
// (about 50 µm per pixel): `kMasterWidth` × `kMasterHeight` pixels, roughly
// 16 × 20 mm. Its pattern class places cores and deltas in an orientation
// field; a smooth period field (8 to 10 px) sets the ridge spacing; the
// ridges are grown from seeded noise by repeated oriented band-pass
// filtering, so ridge endings and bifurcations arise where the field forces
// them, as on skin.
//
// Generation is a pure function of (seed, options): the same arguments give
// bit-identical prints on every platform.
#ifndef SIM_FINGER_MASTER_PRINT_H_
#define SIM_FINGER_MASTER_PRINT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/finger/affine.h"
#include "sim/finger/image.h"

namespace sim::finger {

inline constexpr int kMasterWidth = 320;
inline constexpr int kMasterHeight = 400;

enum class PatternClass { kArch, kTentedArch, kLeftLoop, kRightLoop, kWhorl };

// "arch", "tented-arch", "left-loop", "right-loop", "whorl".
const char* patternName(PatternClass pattern);
// The class named as by patternName; std::nullopt for any other text.
std::optional<PatternClass> parsePattern(const char* name);

struct Singularity {
  Point at;           // master pixels
  bool core = true;   // false: delta
};

class PatternModel;

struct MasterOptions {
  // Pattern class; std::nullopt draws one from the seed with roughly natural
  // frequencies (loops most common, arches rarest).
  std::optional<PatternClass> pattern;
  double minPeriod = 8.0;  // ridge period range in pixels
  double maxPeriod = 10.0;
};

class MasterPrint {
 public:
  // Grows the print of `seed`. Takes well under a second.
  static MasterPrint generate(std::uint64_t seed, const MasterOptions& options = {});

  int width() const { return kMasterWidth; }
  int height() const { return kMasterHeight; }
  PatternClass pattern() const;
  // Cores and deltas of the pattern, in master pixels (none for an arch).
  const std::vector<Singularity>& singularities() const;

  // Ridge signal at a pixel: about +1 on ridge centres, -1 in valley
  // centres, 0 on the ridge flanks. Outside the image: 0.
  float ridge(int x, int y) const;
  // Bilinear ridge signal at any point; 0 outside the image.
  float ridgeAt(Point p) const;

  // True inside the fingertip outline (the skin that can touch a sensor).
  bool onFinger(Point p) const;
  // Distance in pixels from p to the fingertip outline: positive inside,
  // negative outside (approximate far from the outline).
  double insideDistance(Point p) const;

  // Model ridge direction at p in radians, in [0, π): the angle of the
  // ridges' tangent from the x axis towards the y axis. Undefined exactly
  // on a singularity.
  double orientationAt(Point p) const;
  // Model ridge period at p in pixels.
  double periodAt(Point p) const;

  // The print as a picture: ridges dark, valleys light, off-finger white.
  Image8 picture() const;

 private:
  MasterPrint() = default;

  std::shared_ptr<const PatternModel> model_;  // geometry of the pattern class
  std::vector<float> ridge_;                   // width × height
};

}  // namespace sim::finger

#endif  // SIM_FINGER_MASTER_PRINT_H_
