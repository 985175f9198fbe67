// Impressions: one touch of a finger on the 80 × 80 sensor.
//
// A Touch says where and how the finger lands: which master point lies under
// the sensor centre, the rotation, a mild elastic distortion, pressure (ridge
// width), skin moisture (dry: broken ridges; wet: merged ridges), partial
// contact at the sensor's edge, and the 8-bit contrast and noise. A Touch is
// drawn from a seed (`drawTouch`) or written by hand.
//
// `renderImpression` turns a master and a Touch into the skin-contact map of
// the sensor and its ground truth; `enhancedImage` renders that map as the
// algorithm library sees a preprocessed capture; sensor_frame.h renders it as
// raw 12-bit sensor samples. All of it is deterministic.
#ifndef SIM_FINGER_IMPRESSION_H_
#define SIM_FINGER_IMPRESSION_H_

#include <cstdint>
#include <vector>

#include "frame_geometry.h"

#include "sim/finger/affine.h"
#include "sim/finger/image.h"
#include "sim/finger/master_print.h"

namespace sim::finger {

inline constexpr int kSensorWidth = kFrameWidth;
inline constexpr int kSensorHeight = kFrameHeight;
inline constexpr int kSensorPixels = kSensorWidth * kSensorHeight;
// The sensor point that `Touch::center` lands on.
inline constexpr Point kSensorCenter{39.5, 39.5};

struct Touch {
  Point center{kMasterWidth / 2.0, kMasterHeight / 2.0};  // master point under kSensorCenter
  double rotation = 0;      // radians, sensor axes to master axes (x towards y)
  double distortion = 0;    // peak elastic displacement at the sensor border, pixels
  double pressure = 0.5;    // 0 light (thin ridges) .. 1 hard (thick ridges)
  double moisture = 0;      // -1 dry (broken ridges) .. 0 normal .. +1 wet (merged ridges)
  double coverage = 1;      // share of the sensor inside the contact edge, 0.3 .. 1
  double edgeDirection = 0; // radians: direction (sensor axes) in which the contact edge lies
  double valleyContact = 0.25; // contact strength in valleys, 0 .. 0.5 (ridges touch with 1)
  double contrast = 190;    // 8-bit: brightness drop from valley to ridge
  double noise = 5;         // 8-bit: standard deviation of pixel noise
  std::uint64_t seed = 0;   // distortion field, skin texture and noise
};

struct ImpressionOptions {
  // 0: the sensor centre lands anywhere on the fingertip. Above 0: within
  // this many pixels of the fingertip's middle (kMasterWidth / 2,
  // kMasterHeight / 2), as when a user aims at the sensor, so that
  // impressions of one finger overlap.
  double placementRadius = 0;
  double maxRotationDegrees = 30;  // rotation drawn uniformly in ±this
  double maxDistortion = 1.5;      // pixels
  double minPressure = 0.25, maxPressure = 0.85;
  double dryShare = 0.15;          // share of touches with dry skin
  double wetShare = 0.15;          // share of touches with wet skin
  double partialShare = 0.25;      // share of touches with an edge in the sensor
  double minCoverage = 0.45;       // least coverage of a partial touch
  double minContrast = 150, maxContrast = 210;
  double minNoise = 3, maxNoise = 10;
};

// A random touch of `master` from `seed`: the sensor centre lands on the
// fingertip at least 24 px inside its outline (and within the options'
// placement radius).
Touch drawTouch(const MasterPrint& master, std::uint64_t seed, const ImpressionOptions& options = {});

struct Impression {
  // Ground truth: sensor pixel → master pixel, the rigid part of the touch.
  // The elastic distortion moves skin by at most Touch::distortion from it.
  Affine sensorToMaster;
  // 1 where skin touches the sensor, 0 elsewhere; kSensorPixels, row-major.
  std::vector<std::uint8_t> contactMask;
  // Skin-contact strength per pixel, 0 .. 1: 0 where nothing touches, about
  // Touch::valleyContact in valleys, 1 on firmly pressed ridge centres; it
  // fades towards the contact edge. kSensorPixels, row-major. This is the
  // map a sensor model turns into lowered sample values.
  std::vector<float> contact;
  Touch touch;  // what produced it

  // Exact skin position under sensor point p, distortion included.
  Point skinPoint(Point p) const;
  // Share of sensor pixels in contact, 0 .. 1.
  double coverage() const;
};

// The impression of `touch` on `master`. Any touch is accepted: a centre off
// the fingertip simply gives little or no contact.
Impression renderImpression(const MasterPrint& master, const Touch& touch);

// The preprocessed 8-bit capture (80 × 80): dark ridges on a bright
// background, ridges well below and valleys above the binarisation
// threshold 200, 255 where nothing touches, with the touch's contrast and
// seeded noise. Throws std::invalid_argument when the impression's maps do
// not hold kSensorPixels values each.
Image8 enhancedImage(const Impression& impression);

}  // namespace sim::finger

#endif  // SIM_FINGER_IMPRESSION_H_
