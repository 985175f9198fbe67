/*
 * Checks that a Dataset is fixed by its options: equal seeds give equal images in any order of
 * access, and a stored hash pins the generated bytes. Other cases cover distinct seeds, refused
 * indices and sizes, masters shared between threads, and the layout of the contact sheet. They
 * build on the small set of 3 fingers with 4 impressions each.
 */
#include "sim/finger/dataset.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "sim/finger/sensor_frame.h"

namespace sim::finger {
namespace {

DatasetOptions smallSet(std::uint64_t seed) {
  DatasetOptions options;
  options.seed = seed;
  options.fingers = 3;
  options.impressionsPerFinger = 4;
  return options;
}

// FNV-1a over every enhanced image and raw frame of a data set.
std::uint64_t fingerprintOf(Dataset& dataset) {
  // The hash depends on order: finger by finger and impression by impression, the enhanced image
  // goes in before the raw frame.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ULL; };
  const SensorModel sensor = SensorModel::make(dataset.options().seed);
  for (int f = 0; f < dataset.fingers(); ++f) {
    for (int m = 0; m < dataset.impressionsPerFinger(); ++m) {
      const Impression impression = dataset.impression(f, m);
      for (std::uint8_t v : enhancedImage(impression).pixels) add(v);
      for (std::uint16_t v : rawFrame(sensor, &impression, {}, dataset.impressionSeed(f, m, 0))) {
        // Splitting the sample by shifts, low byte first, keeps the hash independent of the
        // machine's byte order.
        add(static_cast<std::uint8_t>(v));
        add(static_cast<std::uint8_t>(v >> 8));
      }
    }
  }
  return hash;
}

TEST(Dataset, SameSeedSameBytesInAnyOrder) {
  Dataset forward(smallSet(77));
  Dataset backward(smallSet(77));
  // Ask the second set in reverse order: results must not depend on it.
  std::vector<Image8> reversed;
  for (int f = 2; f >= 0; --f) {
    for (int m = 3; m >= 0; --m) reversed.push_back(backward.enhanced(f, m));
  }
  // The last image pushed was (0, 0), at index 11 of 12, so counting k down from 12 pairs it with
  // the first forward request.
  int k = static_cast<int>(reversed.size());
  for (int f = 0; f < 3; ++f) {
    for (int m = 0; m < 4; ++m) EXPECT_EQ(forward.enhanced(f, m).pixels, reversed[--k].pixels) << f << m;
  }
  Dataset other(smallSet(78));
  EXPECT_NE(fingerprintOf(forward), fingerprintOf(other));
}

// The bytes of a data set are part of what tests and benchmarks on every
// platform rely on. A change of this value means every stored expectation
// derived from generated prints changes too: make it only on purpose.
TEST(Dataset, BytesMatchTheReferenceOnEveryPlatform) {
  Dataset dataset(smallSet(2024));
  EXPECT_EQ(fingerprintOf(dataset), 0x0b83482f2a1bc677ULL);
}

TEST(Dataset, FingersDifferAndImpressionsOfOneFingerDiffer) {
  Dataset dataset(smallSet(3));
  EXPECT_NE(dataset.enhanced(0, 0).pixels, dataset.enhanced(1, 0).pixels);
  EXPECT_NE(dataset.enhanced(0, 0).pixels, dataset.enhanced(0, 1).pixels);
  std::set<std::uint64_t> seeds;
  for (int f = 0; f < 3; ++f) {
    for (int m = 0; m < 4; ++m) {
      for (std::uint64_t purpose : {0, 1}) seeds.insert(dataset.impressionSeed(f, m, purpose));
    }
  }
  // 3 fingers × 4 impressions × 2 purposes make 24 seeds; a collision would shrink the set.
  EXPECT_EQ(seeds.size(), 24u);
}

TEST(Dataset, RefusesIndicesOutsideTheSet) {
  Dataset dataset(smallSet(1));
  // Each pair breaks one bound while the other index stays valid, testing -1 and the first value
  // past the end.
  const std::pair<int, int> outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 4}};
  for (auto [f, m] : outside) {
    EXPECT_THROW(dataset.touch(f, m), std::out_of_range) << f << " " << m;
    EXPECT_THROW(dataset.impression(f, m), std::out_of_range) << f << " " << m;
    EXPECT_THROW(dataset.impressionSeed(f, m, 0), std::out_of_range) << f << " " << m;
  }
  EXPECT_THROW(dataset.master(3), std::out_of_range);
  DatasetOptions empty = smallSet(1);
  empty.fingers = 0;
  EXPECT_THROW(Dataset{empty}, std::invalid_argument);
  empty = smallSet(1);
  empty.impressionsPerFinger = 0;
  EXPECT_THROW(Dataset{empty}, std::invalid_argument);
}

TEST(Dataset, MastersAreGrownOnceAndSharedBetweenThreads) {
  Dataset dataset(smallSet(8));
  const MasterPrint* seen[4] = {};
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads start. Each thread writes its
  // own slot, so the array needs no lock.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { seen[t] = &dataset.master(1); });
  for (auto& thread : threads) thread.join();
  // Equal addresses show that the threads got one stored master, which equal contents alone would
  // not.
  for (const MasterPrint* m : seen) EXPECT_EQ(m, seen[0]);
}

TEST(Dataset, ContactSheetTilesImpressionsAndClipsToTheSet) {
  Dataset dataset(smallSet(4));
  const Image8 sheet = contactSheet(dataset, 2, 3, 4);
  // A step of 84 is an 80-pixel tile plus a gap of 4, with one more gap in front: 256 wide and 172
  // high.
  EXPECT_EQ(sheet.width, 4 + 3 * 84);
  EXPECT_EQ(sheet.height, 4 + 2 * 84);
  const Image8 tile = dataset.enhanced(1, 2);
  for (int y = 0; y < kSensorHeight; ++y) {
    // Row 1, column 2 shows finger 1, impression 2, with its corner at x = 172, y = 88.
    for (int x = 0; x < kSensorWidth; ++x) ASSERT_EQ(sheet.at(4 + 2 * 84 + x, 4 + 84 + y), tile.at(x, y));
  }
  // The 10 × 10 request shrinks to 3 rows of 4, and gap 0 leaves no margin.
  const Image8 clipped = contactSheet(dataset, 10, 10, 0);
  EXPECT_EQ(clipped.width, 4 * 80);
  EXPECT_EQ(clipped.height, 3 * 80);
}

}  // namespace
}  // namespace sim::finger
