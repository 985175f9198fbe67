// GainQua on 1,000 synthetic captures (50 fingers × 20 impressions, the
// simulator's default mix of normal, dry, wet and partial touches), each
// with the difference map of its raw frame against a no-finger frame.
// Captures whose spectrum has axis energy above 16100 run the profile
// measure as well; they are timed apart. Reported counters: median_ms and
// p99_ms over all captures, over those with the profile measure (profile_*)
// and those without (plain_*), the count of each, and peak_heap_bytes, the
// largest heap in use through the fp_* hooks during one GainQua.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alg_api.h"
#include "core/alg_image.h"
#include "fourier/fourier_measures.h"
#include "quality/image_quality.h"
#include "sim/finger/dataset.h"
#include "sim/finger/sensor_frame.h"
#include "testing/test_allocator.h"

namespace {

namespace sf = sim::finger;

struct Capture {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> diffMap;
  bool profile;  // the spectrum's axis energy makes GainQua run the profile measure
};

bool takesProfileBranch(std::vector<uint8_t>& pixels) {
  AlgImage image;
  initImageHeader(&image, 80, 80, 1);
  image.data = pixels.data();
  uint32_t ring = 0;
  uint32_t axis = 0;
  spectrum128(&image, 80, 80, &ring, &axis);
  return axis > kProfileAxisSum;
}

const std::vector<Capture>& captures() {
  static const std::vector<Capture> set = [] {
    sf::DatasetOptions options;
    options.seed = 16;
    options.fingers = 50;
    options.impressionsPerFinger = 20;
    sf::Dataset dataset(options);
    const sf::SensorModel sensor = sf::SensorModel::make(7);
    const sf::Exposure exposure;
    std::vector<Capture> out;
    for (int f = 0; f < options.fingers; ++f) {
      for (int m = 0; m < options.impressionsPerFinger; ++m) {
        const sf::Impression impression = dataset.impression(f, m);
        const uint64_t seed = dataset.impressionSeed(f, m, 1);
        const auto frame = sf::rawFrame(sensor, &impression, exposure, seed);
        const auto background = sf::rawFrame(sensor, nullptr, exposure, seed + 1);
        Capture c;
        c.pixels = sf::enhancedImage(impression).pixels;
        c.diffMap.resize(frame.size());
        for (size_t i = 0; i < frame.size(); ++i) {
          c.diffMap[i] = static_cast<uint8_t>(std::abs(int32_t{background[i]} - int32_t{frame[i]}) >> 4);
        }
        c.profile = takesProfileBranch(c.pixels);
        out.push_back(std::move(c));
      }
    }
    return out;
  }();
  return set;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_GainQua(benchmark::State& state) {
  std::vector<Capture> set = captures();
  std::vector<double> all, profile, plain;
  int64_t peak = 0;
  size_t next = 0;
  for (auto _ : state) {
    Capture& c = set[next++ % set.size()];
    FpImage image{c.pixels.data(), 80, 80, 8, 1, 1, 1};
    int32_t quality = 0;
    int32_t area = 0;
    test_allocator::reset();
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = GainQua(&image, c.diffMap.data(), &quality, &area);
    const auto stop = std::chrono::steady_clock::now();
    if (status == ALG_BAD_PARAM || status == ALG_NO_MEMORY) {
      state.SkipWithError("GainQua failed");
      break;
    }
    benchmark::DoNotOptimize(quality);
    const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
    all.push_back(ms);
    (c.profile ? profile : plain).push_back(ms);
    peak = std::max(peak, test_allocator::stats().peakBytes);
  }
  state.counters["median_ms"] = percentile(all, 0.5);
  state.counters["p99_ms"] = percentile(all, 0.99);
  state.counters["profile_median_ms"] = percentile(profile, 0.5);
  state.counters["profile_p99_ms"] = percentile(profile, 0.99);
  state.counters["profile_captures"] = static_cast<double>(profile.size());
  state.counters["plain_median_ms"] = percentile(plain, 0.5);
  state.counters["plain_p99_ms"] = percentile(plain, 0.99);
  state.counters["plain_captures"] = static_cast<double>(plain.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

BENCHMARK(BM_GainQua)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace
