// ComputeFtr on a set of synthetic captures (8 fingers × 4 impressions).
// Each iteration extracts the features of the next capture. Reported
// counters: median_ms, the median wall time of one capture; peak_heap_bytes,
// the largest heap in use through the fp_* hooks during one ComputeFtr
// (handle included); keypoints, the mean keypoint count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "alg_api.h"
#include "features/ftr_record.h"
#include "sim/finger/dataset.h"
#include "testing/test_allocator.h"

namespace {

const std::vector<std::vector<uint8_t>>& captures() {
  static const std::vector<std::vector<uint8_t>> set = [] {
    sim::finger::DatasetOptions options;
    options.seed = 5;
    options.fingers = 8;
    options.impressionsPerFinger = 4;
    sim::finger::Dataset dataset(options);
    std::vector<std::vector<uint8_t>> images;
    for (int f = 0; f < options.fingers; ++f)
      for (int m = 0; m < options.impressionsPerFinger; ++m) images.push_back(dataset.enhanced(f, m).pixels);
    return images;
  }();
  return set;
}

void BM_ComputeFtr(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> images = captures();
  std::vector<double> milliseconds;
  int64_t peak = 0;
  int64_t keypoints = 0;
  size_t next = 0;
  for (auto _ : state) {
    std::vector<uint8_t>& pixels = images[next++ % images.size()];
    FpImage image{pixels.data(), 80, 80, 8, 1, 1, 1};
    test_allocator::reset();
    const auto start = std::chrono::steady_clock::now();
    FtrHandle* handle = CreateFtr();
    if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) {
      state.SkipWithError("ComputeFtr failed");
      break;
    }
    const auto stop = std::chrono::steady_clock::now();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    keypoints += (*handle->ftr)->nKeypoints;
    peak = std::max(peak, test_allocator::stats().peakBytes);
    DestroyFtr(&handle);
  }
  if (milliseconds.empty()) return;
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["keypoints"] = static_cast<double>(keypoints) / static_cast<double>(milliseconds.size());
}

BENCHMARK(BM_ComputeFtr)->Unit(benchmark::kMillisecond)->Iterations(64);

}  // namespace
