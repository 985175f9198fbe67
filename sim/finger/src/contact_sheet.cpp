/*
 * Tiles enhanced images on a grey sheet, one row per finger and one column per impression, with
 * the gap also framing the outside.
 */
#include <algorithm>

#include "sim/finger/dataset.h"

namespace sim::finger {

Image8 contactSheet(Dataset& dataset, int fingers, int impressions, int gap) {
  // Requests beyond the data set shrink to its size, and zero or negative counts become 1.
  fingers = std::clamp(fingers, 1, dataset.fingers());
  impressions = std::clamp(impressions, 1, dataset.impressionsPerFinger());
  gap = std::max(gap, 0);
  constexpr std::uint8_t kGapGrey = 96;
  Image8 sheet(gap + impressions * (kSensorWidth + gap), gap + fingers * (kSensorHeight + gap), kGapGrey);
  for (int f = 0; f < fingers; ++f) {
    for (int m = 0; m < impressions; ++m) {
      const Image8 tile = dataset.enhanced(f, m);
      const int left = gap + m * (kSensorWidth + gap);
      const int top = gap + f * (kSensorHeight + gap);
      for (int y = 0; y < kSensorHeight; ++y) {
        for (int x = 0; x < kSensorWidth; ++x) sheet.at(left + x, top + y) = tile.at(x, y);
      }
    }
  }
  return sheet;
}

}  // namespace sim::finger
