/*
 * Models how an 80 × 80 sensor turns skin contact into samples. A seed first fixes a gain and an
 * offset for each pixel, built from row, column and pixel spreads, and a frame then combines these
 * with the exposure, the finger's contact map and fresh noise. One SensorModel can serve many
 * frames, so its pattern stays put while the noise follows each frame's own seed. Finished frames
 * can be stretched to 8 bits for viewing.
 */
#include "sim/finger/sensor_frame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "random.h"

namespace sim::finger {
namespace {

// Lines the sensor reads out badly: the border and three interior rows.
bool defectiveRow(int y) { return y == 0 || y == 19 || y == 39 || y == 59 || y == kSensorHeight - 1; }
bool defectiveColumn(int x) { return x == 0 || x == kSensorWidth - 1; }

}  // namespace

// One generator feeds columns, then rows, then gain and offset pixel by pixel, so adding, dropping
// or moving a draw changes the sensor that a given seed yields.
SensorModel SensorModel::make(std::uint64_t seed, const SensorOptions& options) {
  Random random(seed);
  SensorModel sensor;
  sensor.gain.resize(kSensorPixels);
  sensor.offset.resize(kSensorPixels);
  double columns[kSensorWidth];
  double rows[kSensorHeight];
  for (int x = 0; x < kSensorWidth; ++x) {
    columns[x] = options.columnOffsetSpread * random.gaussian();
    // The uniform draw is made just for defective lines; changing which lines count as defective
    // therefore shifts the draws after it too.
    if (defectiveColumn(x)) columns[x] += options.defectiveLineOffset * random.uniform(0.7, 1.3);
  }
  for (int y = 0; y < kSensorHeight; ++y) {
    rows[y] = options.rowOffsetSpread * random.gaussian();
    if (defectiveRow(y)) rows[y] += options.defectiveLineOffset * random.uniform(0.7, 1.3);
  }
  double gainSum = 0;
  double offsetSum = 0;
  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) {
      const int i = y * kSensorWidth + x;
      sensor.gain[i] = static_cast<float>(1 + options.gainSpread * random.gaussian());
      sensor.offset[i] = static_cast<float>(rows[y] + columns[x] + options.pixelOffsetSpread * random.gaussian());
      gainSum += sensor.gain[i];
      offsetSum += sensor.offset[i];
    }
  }
  // Normalise so that the background mean is the exposure level.
  const auto gainMean = static_cast<float>(gainSum / kSensorPixels);
  const auto offsetMean = static_cast<float>(offsetSum / kSensorPixels);
  // Afterwards the gains average 1 and the offsets 0, up to rounding, so level * gain + offset
  // averages to level.
  for (int i = 0; i < kSensorPixels; ++i) {
    sensor.gain[i] /= gainMean;
    sensor.offset[i] -= offsetMean;
  }
  return sensor;
}

std::vector<std::uint16_t> rawFrame(const SensorModel& sensor, const Impression* finger,
                                    const Exposure& exposure, std::uint64_t noiseSeed) {
  if (finger && finger->contact.size() != static_cast<std::size_t>(kSensorPixels)) {
    throw std::invalid_argument("the impression's contact map is not 80 x 80");
  }
  std::vector<std::uint16_t> frame(kSensorPixels);
  Random noise(noiseSeed);
  // Offsets grow in proportion to the exposure: at twice kCalibratedLevel they count double.
  const double offsetScale = exposure.level / kCalibratedLevel;
  for (int i = 0; i < kSensorPixels; ++i) {
    const double contact = finger ? finger->contact[i] : 0.0;
    // Contact darkens a pixel: depth 0.2 at full contact leaves 80 % of its background. Without a
    // finger the contact is 0 and the frame shows the bare background.
    const double value = exposure.level * sensor.gain[i] * (1 - exposure.depth * contact) +
                         sensor.offset[i] * offsetScale + exposure.noise * noise.gaussian();
    // The clamp must come before the cast, because converting an out-of-range double to an integer
    // is undefined.
    frame[i] = static_cast<std::uint16_t>(std::clamp(std::nearbyint(value), 0.0, double(kMaxSample)));
  }
  return frame;
}

Image8 rawPicture(const std::vector<std::uint16_t>& frame, int low, int high) {
  Image8 image(kSensorWidth, kSensorHeight, 0);
  // A span of 1 replaces an empty or reversed range, so the division below never sees zero.
  const double span = high > low ? high - low : 1;
  // A short frame leaves the remaining pixels at the fill value 0; surplus samples are ignored.
  const std::size_t n = std::min<std::size_t>(frame.size(), kSensorPixels);
  for (std::size_t i = 0; i < n; ++i) {
    // With low 1000 and high 3000, a sample of 1500 gives 63.75 and is stored as 64.
    const double v = (frame[i] - low) * 255.0 / span;
    image.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
  }
  return image;
}

}  // namespace sim::finger
