// Frame preprocessing and finger detection on raw frames of the simulated
// sensor (4 sensors, a finger pressed and moved, line noise on some frames
// so that the refresh test has banding to judge). Each iteration is one
// call on the next frame; state set-up between calls is not timed.
// Reported counters: median_us, the median wall time of one call;
// peak_heap_bytes, the largest heap in use through the fp_* hooks during
// one call.
//
//   preProcess/learning  normal frames while learnCount ≤ 10 (re-initialised
//                        when it passes 10): the enhancedNorm path
//   preProcess/steady    normal frames with learnCount > 10 and refresh on
//   isFingerDown         finger and empty frames, background confirmed
//   isFingerUp           finger and empty frames after a touch
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "alg_api.h"
#include "frames/finger_detect.h"
#include "frames/preprocess.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"
#include "sim/sensor/finger_scene.h"
#include "testing/test_allocator.h"

namespace {

constexpr int32_t kLevel = 1920;
constexpr int32_t kSensors = 4;
constexpr int32_t kFramesPerSensor = 16;

struct SensorFrames {
  std::vector<uint16_t> background;
  std::vector<std::vector<uint16_t>> fingers;  // a finger pressed, moving, some with line noise
  std::vector<std::vector<uint16_t>> empties;
};

// Every row shifted by its own offset within ±150, different per frame.
void addLineNoise(std::vector<uint16_t>& frame, int32_t k) {
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    const int32_t offset = (y * 37 + k * 11) % 301 - 150;
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      uint16_t& v = frame[y * kFrameWidth + x];
      v = static_cast<uint16_t>(std::clamp<int32_t>(v + offset, 0, 4095));
    }
  }
}

const std::vector<SensorFrames>& sensorFrames() {
  static const std::vector<SensorFrames> set = [] {
    std::vector<SensorFrames> sensors;
    for (int32_t s = 0; s < kSensors; ++s) {
      const sim::finger::MasterPrint master = sim::finger::MasterPrint::generate(50 + s);
      sim::sensor::FingerScene scene(50 + s);
      SensorFrames frames;
      frames.background.resize(kFramePixels);
      scene.render(kLevel, 1, frames.background.data());
      for (int32_t k = 0; k < kFramesPerSensor; ++k) {
        sim::finger::Touch touch;
        touch.center = {sim::finger::kMasterWidth / 2.0 + k % 5, sim::finger::kMasterHeight / 2.0 - k % 3};
        touch.seed = k;
        scene.place(sim::finger::renderImpression(master, touch));
        std::vector<uint16_t> frame(kFramePixels);
        scene.render(kLevel, 100 + k, frame.data());
        if (k % 2 == 1) addLineNoise(frame, k);
        frames.fingers.push_back(frame);
        scene.lift();
        scene.render(kLevel, 500 + k, frame.data());
        frames.empties.push_back(frame);
      }
      sensors.push_back(std::move(frames));
    }
    return sensors;
  }();
  return set;
}

// Times call() once per iteration after prepare() has set the state up.
void timeCalls(benchmark::State& bench, const std::function<void(int64_t)>& prepare,
               const std::function<int32_t(int64_t)>& call) {
  std::vector<double> micros;
  int64_t peak = 0;
  int64_t n = 0;
  for (auto _ : bench) {
    prepare(n);
    test_allocator::reset();
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = call(n);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(result);
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    peak = std::max(peak, test_allocator::stats().peakBytes);
    ++n;
  }
  std::sort(micros.begin(), micros.end());
  bench.counters["median_us"] = micros[micros.size() / 2];
  bench.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

struct Calibrated {
  std::unique_ptr<PreProcessState> state = std::make_unique<PreProcessState>();
  int32_t mode = kModeInitialise;
  std::vector<uint16_t> frame;

  void initialise(const SensorFrames& sensor) {
    frame = sensor.background;
    mode = kModeInitialise;
    preProcess(frame.data(), kRawFrameBytes, state.get(), kPreProcessInvert, &mode, 700, 1);
  }
};

const SensorFrames& sensorOf(int64_t n) { return sensorFrames()[(n / kFramesPerSensor) % kSensors]; }
int64_t frameOf(int64_t n) { return n % kFramesPerSensor; }

void BM_PreProcessLearning(benchmark::State& bench) {
  Calibrated c;
  timeCalls(
      bench,
      [&](int64_t n) {
        if (frameOf(n) == 0 || c.state->learnCount >= kYoungModelLearnCount) c.initialise(sensorOf(n));
        c.frame = sensorOf(n).fingers[frameOf(n)];
      },
      [&](int64_t) { return preProcess(c.frame.data(), kRawFrameBytes, c.state.get(), kPreProcessInvert, &c.mode, 700, 1); });
}

void BM_PreProcessSteady(benchmark::State& bench) {
  Calibrated c;
  timeCalls(
      bench,
      [&](int64_t n) {
        if (frameOf(n) == 0) {
          c.initialise(sensorOf(n));
          // Mature the model on this sensor's frames first.
          for (int32_t k = 0; k <= kYoungModelLearnCount; ++k) {
            c.frame = sensorOf(n).fingers[k];
            preProcess(c.frame.data(), kRawFrameBytes, c.state.get(), kPreProcessInvert, &c.mode, 700, 1);
          }
        }
        c.frame = sensorOf(n).fingers[frameOf(n)];
      },
      [&](int64_t) { return preProcess(c.frame.data(), kRawFrameBytes, c.state.get(), kPreProcessInvert, &c.mode, 700, 1); });
}

void BM_IsFingerDown(benchmark::State& bench) {
  Calibrated c;
  timeCalls(
      bench,
      [&](int64_t n) {
        if (frameOf(n) == 0) c.initialise(sensorOf(n));
        c.frame = n % 2 == 0 ? sensorOf(n).empties[frameOf(n)] : sensorOf(n).fingers[frameOf(n)];
      },
      [&](int64_t) { return isFingerDown(c.frame.data(), c.state.get(), &c.mode, 5); });
}

void BM_IsFingerUp(benchmark::State& bench) {
  Calibrated c;
  timeCalls(
      bench,
      [&](int64_t n) {
        if (frameOf(n) == 0) c.initialise(sensorOf(n));
        c.frame = n % 2 == 0 ? sensorOf(n).empties[frameOf(n)] : sensorOf(n).fingers[frameOf(n)];
      },
      [&](int64_t) { return isFingerUp(c.frame.data(), c.state.get(), &c.mode); });
}

BENCHMARK(BM_PreProcessLearning)->Name("preProcess/learning")->Iterations(128);
BENCHMARK(BM_PreProcessSteady)->Name("preProcess/steady")->Iterations(128);
BENCHMARK(BM_IsFingerDown)->Name("isFingerDown")->Iterations(256);
BENCHMARK(BM_IsFingerUp)->Name("isFingerUp")->Iterations(256);

}  // namespace
