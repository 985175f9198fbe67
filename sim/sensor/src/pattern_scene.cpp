/*
 * Builds repeatable test frames from a background pattern fixed at construction, noise hashed from
 * the frame seed, and a drop under the finger. Placing or lifting the finger rewrites a per-pixel
 * contact map and a touched-pixel count together, because rendering reads the map and the contact
 * share reads the count.
 */
#include "sim_sensor/pattern_scene.h"

#include <algorithm>

#include "mix_hash.h"

namespace sim::sensor {

namespace {

constexpr int32_t kPixelSpread = 30;
constexpr int32_t kColumnSpread = 15;
constexpr int32_t kNoiseSpread = 6;
constexpr int32_t kFullContact = 256;
constexpr int32_t kValleyContact = 64;
constexpr int32_t kRidgePeriod = 8;
// Share of the level a full ridge contact removes, in 1/256.
constexpr int32_t kRidgeDepth = 77;

}  // namespace

PatternScene::PatternScene(uint64_t seed) : offset_(kFramePixels), contact_(kFramePixels, 0) {
  for (int32_t pixel = 0; pixel < kFramePixels; ++pixel) {
    const int32_t column = pixel % kLinePixels;
    // The column part uses seed + 1 because on the first line pixel equals column, and one seed
    // would hash the same input twice.
    offset_[pixel] = static_cast<int16_t>(mix_spread(seed, static_cast<uint64_t>(pixel), kPixelSpread) +
                                          mix_spread(seed + 1, static_cast<uint64_t>(column), kColumnSpread));
  }
}

void PatternScene::place_finger(int32_t x, int32_t y, int32_t radius) {
  touched_pixels_ = 0;
  for (int32_t line = 0; line < kFrameLines; ++line) {
    for (int32_t column = 0; column < kLinePixels; ++column) {
      const int32_t dx = column - x;
      const int32_t dy = line - y;
      uint8_t contact = 0;
      if (dx * dx + dy * dy <= radius * radius) {
        // Sums of column and line with remainder 0 to 3 are ridge, 4 to 7 valley, which makes the
        // stripes diagonal.
        const bool ridge = ((column + line) % kRidgePeriod) < kRidgePeriod / 2;
        // 256 would wrap to 0 in a uint8_t, so a ridge stores 255.
        contact = static_cast<uint8_t>(ridge ? kFullContact - 1 : kValleyContact);
        ++touched_pixels_;
      }
      contact_[line * kLinePixels + column] = contact;
    }
  }
}

void PatternScene::lift_finger() {
  std::fill(contact_.begin(), contact_.end(), 0);
  touched_pixels_ = 0;
}

void PatternScene::render(int32_t level, uint64_t frame_seed, uint16_t* frame) {
  for (int32_t pixel = 0; pixel < kFramePixels; ++pixel) {
    // At level 1920 the full drop is 577; a ridge loses 574 of it and a valley 144.
    const int32_t drop = level * kRidgeDepth / 256 * contact_[pixel] / kFullContact;
    const int32_t sample =
        level + offset_[pixel] + mix_spread(frame_seed, static_cast<uint64_t>(pixel), kNoiseSpread) - drop;
    // Clamping comes before the cast, since a negative sample would wrap to a large unsigned
    // value.
    frame[pixel] = static_cast<uint16_t>(std::clamp(sample, 0, kMaxSample));
  }
}

double PatternScene::contact_share() const { return static_cast<double>(touched_pixels_) / kFramePixels; }

}  // namespace sim::sensor
