// Time and heap of policy recognition and of template learning on synthetic
// fingers.
//
// Every held-out touch of every finger is recognised against its own
// finger's template alone, and against five templates: four of other
// fingers first, its own last (the policy stops at the first match, so this
// is the dearest way to find it). Each touch that its own template accepts
// with a learning proposal then learns into a fresh copy of that template,
// and that step is timed. Reported: median and 99th-percentile time per
// call, accept rates, and the largest heap one call needs on top of what is
// already held.
//
//   policy_bench [--fingers N] [--probes P] [--seed S]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alg_template_api.h"
#include "testing/synthetic_enrolment.h"
#include "testing/test_allocator.h"

namespace {

constexpr int kGroup = 5;

struct Options {
  int fingers = 12;
  int probes = 5;
  std::uint64_t seed = 2026;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--fingers") o->fingers = static_cast<int>(value);
    else if (flag == "--probes") o->probes = static_cast<int>(value);
    else if (flag == "--seed") o->seed = static_cast<std::uint64_t>(value);
    else return false;
  }
  return argc % 2 == 1 && o->fingers >= kGroup && o->probes >= 1;
}

struct Timings {
  std::vector<double> seconds;
  int64_t peak = 0;
  int64_t accepted = 0;
  void print(const char* name) {
    if (seconds.empty()) {
      std::printf("%-34s no calls\n", name);
      return;
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-34s %5zu calls  accepted %5lld  median %8.1f us  p99 %8.1f us  peak heap %lld bytes\n", name,
                seconds.size(), static_cast<long long>(accepted), 1e6 * seconds[seconds.size() / 2],
                1e6 * seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)], static_cast<long long>(peak));
  }
};

std::vector<uint8_t> blobOf(TemplateHandle* handle) {
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
  SerializeTemplate(handle, blob.data());
  return blob;
}

TemplateHandle* fromBlob(const std::vector<uint8_t>& blob) {
  TemplateHandle* handle = nullptr;
  DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &handle);
  return handle;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: policy_bench [--fingers N ≥ 5] [--probes P] [--seed S]\n");
    return 2;
  }
  sim::finger::Dataset dataset(synthetic::datasetOptions(o.seed, o.fingers, o.probes));
  std::vector<std::vector<uint8_t>> blobs;
  for (int f = 0; f < o.fingers; ++f) {
    TemplateHandle* handle = synthetic::enrolFinger(dataset, f);
    blobs.push_back(blobOf(handle));
    DestroyTemplate(&handle);
  }

  Timings one, five, learn;
  for (int f = 0; f < o.fingers; ++f) {
    for (int m = 0; m < o.probes; ++m) {
      synthetic::Capture capture =
          synthetic::renderCapture(dataset, f, synthetic::probeTouch(dataset, f, m));
      FpImage image = capture.image();
      FtrHandle* probe = CreateFtr();
      if (probe == nullptr || ComputeFtr(&image, probe) != ALG_OK) return 1;

      std::vector<TemplateHandle*> group;
      for (int g = 1; g < kGroup; ++g) group.push_back(fromBlob(blobs[static_cast<size_t>((f + g) % o.fingers)]));
      group.push_back(fromBlob(blobs[static_cast<size_t>(f)]));
      int32_t index = -1, patch = -1, score = 0, update = -1;
      for (Timings* t : {&one, &five}) {
        TemplateHandle** first = t == &one ? &group.back() : group.data();
        const int32_t n = t == &one ? 1 : kGroup;
        test_allocator::reset();
        const int64_t held = test_allocator::stats().liveBytes;
        const auto start = std::chrono::steady_clock::now();
        recognizeByPolicy(probe->ftr, probe->matchInfo, first, n, &index, &patch, &score, &update);
        t->seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        t->peak = std::max(t->peak, test_allocator::stats().peakBytes - held);
        t->accepted += index == n - 1 ? 1 : 0;
      }
      if (index == kGroup - 1 && update == 0) {
        TemplateHandle* copy = fromBlob(blobs[static_cast<size_t>(f)]);
        TemplateHandle* target[1] = {copy};
        test_allocator::reset();
        const int64_t held = test_allocator::stats().liveBytes;
        const auto start = std::chrono::steady_clock::now();
        tessalLearn(&image, probe->ftr, probe->matchInfo, target, 0, patch, &update);
        learn.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        learn.peak = std::max(learn.peak, test_allocator::stats().peakBytes - held);
        learn.accepted += update > 0 ? 1 : 0;
        DestroyTemplate(&copy);
      }
      for (TemplateHandle*& t : group) DestroyTemplate(&t);
      DestroyFtr(&probe);
    }
  }
  std::printf("synthetic fingers: %d, %d held-out touches each, seed %llu\n", o.fingers, o.probes,
              static_cast<unsigned long long>(o.seed));
  one.print("policy recognition, 1 template");
  five.print("policy recognition, 5 templates");
  learn.print("learning step (accepted: view changed)");
  return 0;
}
