// Acceptance, score separation, speed and heap of enrolment and
// recognizeLimited on synthetic fingers.
//
// Each finger is enrolled from its touch sequence; every held-out touch of
// every finger is compared with every template, one template per call:
// against its own finger's template a genuine comparison, against the others
// an impostor one. Reported: accept rates at the library's own rule (a
// match), the false-reject rate at 1 % and 0.1 % false accepts when the
// reported score is thresholded instead, time per template and per touch
// of enrolment and per comparison, and the largest heap one enrolment or
// one comparison needs on top of what is already held.
//
//   match_bench [--fingers N] [--probes P] [--seed S] [--view-limit V]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "match/recognize.h"
#include "testing/synthetic_enrolment.h"
#include "template/template_format.h"
#include "testing/test_allocator.h"

namespace {

struct Options {
  int fingers = 100;
  int probes = 3;
  std::uint64_t seed = 2026;
  int viewLimit = 43;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--fingers") o->fingers = static_cast<int>(value);
    else if (flag == "--probes") o->probes = static_cast<int>(value);
    else if (flag == "--seed") o->seed = static_cast<std::uint64_t>(value);
    else if (flag == "--view-limit") o->viewLimit = static_cast<int>(value);
    else return false;
  }
  return argc % 2 == 1 && o->fingers >= 2 && o->probes >= 1;
}

struct Tally {
  int64_t compared = 0;
  int64_t accepted = 0;
  double seconds = 0;
  double slowest = 0;
  std::vector<int32_t> scores;  // 0 when nothing matched
  void add(bool match, int32_t score, double s) {
    ++compared;
    accepted += match ? 1 : 0;
    scores.push_back(match ? score : 0);
    seconds += s;
    slowest = std::max(slowest, s);
  }
  void print(const char* name) const {
    std::printf("%-9s %6lld comparisons  accepted %6lld (%6.2f %%)  %8.1f us mean  %8.1f us max\n", name,
                static_cast<long long>(compared), static_cast<long long>(accepted),
                compared ? 100.0 * accepted / compared : 0.0, compared ? 1e6 * seconds / compared : 0.0,
                1e6 * slowest);
  }
};

// The false-reject rate when scores of at least the lowest threshold whose
// impostor share stays within farLimit are accepted.
void printFrrAtFar(const Tally& genuine, const Tally& impostor, double farLimit) {
  for (int32_t threshold = 1; threshold <= 101; ++threshold) {
    const auto at = [&](const Tally& t) {
      return static_cast<double>(std::count_if(t.scores.begin(), t.scores.end(),
                                               [&](int32_t s) { return s >= threshold; })) /
             static_cast<double>(t.scores.size());
    };
    if (at(impostor) <= farLimit) {
      std::printf("FRR at FAR %5.2f %%: %6.2f %% (score >= %d, FAR %.3f %%)\n", 100 * farLimit,
                  100 * (1 - at(genuine)), threshold, 100 * at(impostor));
      return;
    }
  }
}

int64_t heapAbove(int64_t startBytes) { return test_allocator::stats().peakBytes - startBytes; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: match_bench [--fingers N] [--probes P] [--seed S] [--view-limit V]\n");
    return 2;
  }
  sim::finger::Dataset dataset(synthetic::datasetOptions(o.seed, o.fingers, o.probes));
  std::vector<TemplateHandle*> templates;
  int64_t templateBytes = 0, views = 0, enrolPeak = 0, matchPeak = 0;
  double enrolSeconds = 0, stepSeconds = 0;
  struct Probe {
    int finger;
    FtrRecord* features;
  };
  std::vector<Probe> probes;
  for (int f = 0; f < o.fingers; ++f) {
    dataset.master(f);  // grown before the clock starts
    test_allocator::reset();
    const int64_t held = test_allocator::stats().liveBytes;
    const auto start = std::chrono::steady_clock::now();
    templates.push_back(synthetic::enrolFinger(dataset, f, &stepSeconds));
    enrolSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    enrolPeak = std::max(enrolPeak, heapAbove(held));
    templateBytes += GetSerializedTemplateSize(templates.back());
    views += templates.back()->record->nViews;
    for (int m = 0; m < o.probes; ++m) probes.push_back({f, synthetic::probeFeatures(dataset, f, m)});
  }

  Tally genuine, impostor;
  for (const Probe& p : probes) {
    for (int f = 0; f < o.fingers; ++f) {
      FtrRecord* probe = p.features;
      TemplateHandle* one[1] = {templates[static_cast<size_t>(f)]};
      int32_t index = -1, patch = -1, score = 0, update = -1;
      test_allocator::reset();
      const int64_t held = test_allocator::stats().liveBytes;
      const auto start = std::chrono::steady_clock::now();
      recognizeLimited(&probe, one, 1, &index, &patch, &score, &update, o.viewLimit);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      matchPeak = std::max(matchPeak, heapAbove(held));
      (f == p.finger ? genuine : impostor).add(index == 0, score, seconds);
    }
  }

  std::printf("synthetic fingers: %d, templates from %d touches each, %d probes per finger, seed %llu, view limit %d\n",
              o.fingers, synthetic::kEnrolmentTouches, o.probes, static_cast<unsigned long long>(o.seed),
              o.viewLimit);
  std::printf("mean views per template: %.1f, mean stored template size: %lld bytes\n",
              static_cast<double>(views) / o.fingers, static_cast<long long>(templateBytes / o.fingers));
  std::printf("enrolment: %.1f ms per template (rendering and features included), %.2f ms per RegisterStep\n",
              1e3 * enrolSeconds / o.fingers, 1e3 * stepSeconds / (o.fingers * synthetic::kEnrolmentTouches));
  genuine.print("genuine");
  impostor.print("impostor");
  printFrrAtFar(genuine, impostor, 0.01);
  printFrrAtFar(genuine, impostor, 0.001);
  std::printf("peak heap above what is held: enrolment %lld bytes, one comparison %lld bytes\n",
              static_cast<long long>(enrolPeak), static_cast<long long>(matchPeak));

  for (Probe& p : probes) freeFtrRecord(&p.features);
  for (TemplateHandle*& t : templates) DestroyTemplate(&t);
  return 0;
}
