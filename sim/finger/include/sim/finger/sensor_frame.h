// Raw 12-bit sensor frames of the simulated 80 × 80 sensor.
//
// A SensorModel is one physical sensor: per-pixel gain and fixed-pattern
// offsets (pixel, column and row components, and the defective lines that
// the frame repair papers over: the border rows and columns and rows 19,
// 39 and 59). An Exposure says at which background level the sensor runs;
// the chip simulator derives that level from its gain register (the
// background falls as the gain rises and is near kCalibratedLevel at the
// calibrated gain). A frame is
//
//   sample = level·gain[i]·(1 − depth·contact[i]) + offset[i]·level/kCalibratedLevel + noise
//
// rounded and clamped to 0 .. 4095, where contact comes from an Impression
// (impression.h) or is 0 with no finger. Touching lowers the samples,
// ridges more than valleys.
#ifndef SIM_FINGER_SENSOR_FRAME_H_
#define SIM_FINGER_SENSOR_FRAME_H_

#include <cstdint>
#include <vector>

#include "sim/finger/impression.h"

namespace sim::finger {

inline constexpr double kCalibratedLevel = 1920;
inline constexpr int kMaxSample = 4095;

struct SensorOptions {
  double gainSpread = 0.03;        // standard deviation of the per-pixel gain around 1
  double pixelOffsetSpread = 30;   // counts at the calibrated level
  double columnOffsetSpread = 20;
  double rowOffsetSpread = 10;
  double defectiveLineOffset = 150;  // mean offset of the defective lines
};

struct SensorModel {
  std::vector<float> gain;    // kSensorPixels, around 1
  std::vector<float> offset;  // kSensorPixels, counts at kCalibratedLevel, mean about 0

  // The sensor of `seed`: the same seed is the same sensor.
  static SensorModel make(std::uint64_t seed, const SensorOptions& options = {});
};

struct Exposure {
  double level = kCalibratedLevel;  // background mean without a finger
  double depth = 0.35;              // share of the level a fully pressed ridge removes
  double noise = 6;                 // temporal noise, counts (standard deviation)
};

// One frame of 80 × 80 12-bit samples, row-major, as the frame reader
// delivers them (host-order u16). `finger` may be null (no finger on the
// sensor); the same arguments give the same frame. The caller owns the
// result. Throws std::invalid_argument when `finger`'s contact map does not
// hold kSensorPixels values.
std::vector<std::uint16_t> rawFrame(const SensorModel& sensor, const Impression* finger,
                                    const Exposure& exposure, std::uint64_t noiseSeed);

// An 8-bit picture of a raw frame for people: samples mapped linearly from
// [low, high] onto black .. white.
Image8 rawPicture(const std::vector<std::uint16_t>& frame, int low = 0, int high = kMaxSample);

}  // namespace sim::finger

#endif  // SIM_FINGER_SENSOR_FRAME_H_
