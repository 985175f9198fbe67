/*
 * Serves master prints, touches and rendered impressions by index, with seeds derived from the
 * data set's seed and the indices, so the order of requests does not alter them. Masters are grown
 * on first use and kept, while touches and impressions are recomputed per call.
 */
#include "sim/finger/dataset.h"

#include <stdexcept>

#include "random.h"

namespace sim::finger {
namespace {

constexpr std::uint64_t kMasterTag = 0x6d6173746572ULL;      // "master"
constexpr std::uint64_t kTouchTag = 0x746f756368ULL;         // "touch"
constexpr std::uint64_t kImpressionTag = 0x696d7072ULL;      // "impr"

}  // namespace

Dataset::Dataset(const DatasetOptions& options) : options_(options) {
  if (options.fingers < 1 || options.impressionsPerFinger < 1) {
    throw std::invalid_argument("a data set needs at least one finger and one impression");
  }
  // A once_flag can be neither copied nor moved, so the flags sit in a fixed array, not a vector.
  grown_ = std::make_unique<std::once_flag[]>(static_cast<std::size_t>(options.fingers));
  masters_.resize(static_cast<std::size_t>(options.fingers));
}

void Dataset::check(int finger, int impression) const {
  if (finger < 0 || finger >= options_.fingers || impression < 0 ||
      impression >= options_.impressionsPerFinger) {
    throw std::out_of_range("finger or impression outside the data set");
  }
}

const MasterPrint& Dataset::master(int finger) {
  check(finger, 0);
  auto& cell = masters_[static_cast<std::size_t>(finger)];
  // Concurrent first requests for a finger wait for a single generation. If it throws, the flag
  // stays unset and the next request tries again.
  std::call_once(grown_[finger], [&] {
    const std::uint64_t seed = deriveSeed(deriveSeed(options_.seed, kMasterTag), finger);
    cell = std::make_unique<MasterPrint>(MasterPrint::generate(seed, options_.master));
  });
  return *cell;
}

Touch Dataset::touch(int finger, int impression) {
  check(finger, impression);
  return drawTouch(master(finger), impressionSeed(finger, impression, kTouchTag), options_.impression);
}

Impression Dataset::impression(int finger, int impression) {
  return renderImpression(master(finger), touch(finger, impression));
}

Image8 Dataset::enhanced(int finger, int impression) { return enhancedImage(this->impression(finger, impression)); }

std::uint64_t Dataset::impressionSeed(int finger, int impression, std::uint64_t purpose) const {
  check(finger, impression);
  const std::uint64_t fingerSeed = deriveSeed(deriveSeed(options_.seed, kImpressionTag), finger);
  // The purpose is mixed in last, so a new purpose gets its own stream without disturbing existing
  // ones.
  return deriveSeed(deriveSeed(fingerSeed, impression), purpose);
}

}  // namespace sim::finger
