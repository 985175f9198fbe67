// Acceptance and speed of recognizeLimited on synthetic fingers.
//
// Each finger gets a template of nine touches; every held-out touch of every
// finger is compared with every template, one template per call: against its
// own finger's template a genuine comparison, against the others an impostor
// one.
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

#include "recognize.h"
#include "synthetic_enrolment.h"
#include "template_format.h"

namespace {

struct Options {
  int fingers = 40;
  int probes = 3;
  std::uint64_t seed = 2026;
  int viewLimit = 16;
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
  void add(bool match, double s) {
    ++compared;
    accepted += match ? 1 : 0;
    seconds += s;
    slowest = std::max(slowest, s);
  }
  void print(const char* name) const {
    std::printf("%-9s %6lld comparisons  accepted %6lld (%6.2f %%)  %8.1f us mean  %8.1f us max\n", name,
                static_cast<long long>(compared), static_cast<long long>(accepted), compared ? 100.0 * accepted / compared : 0.0,
                compared ? 1e6 * seconds / compared : 0.0, 1e6 * slowest);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: match_bench [--fingers N] [--probes P] [--seed S] [--view-limit V]\n");
    return 2;
  }
  sim::finger::Dataset dataset(synthetic::datasetOptions(o.seed, o.fingers, o.probes));
  std::vector<TemplateHandle*> templates;
  int64_t templateBytes = 0;
  struct Probe {
    int finger;
    FtrRecord* features;
  };
  std::vector<Probe> probes;
  for (int f = 0; f < o.fingers; ++f) {
    templates.push_back(synthetic::enrolFinger(dataset, f));
    templateBytes += GetSerializedTemplateSize(templates.back());
    for (int m = 0; m < o.probes; ++m) probes.push_back({f, synthetic::probeFeatures(dataset, f, m)});
  }

  Tally genuine, impostor;
  for (const Probe& p : probes) {
    for (int f = 0; f < o.fingers; ++f) {
      FtrRecord* probe = p.features;
      TemplateHandle* one[1] = {templates[static_cast<size_t>(f)]};
      int32_t index = -1, patch = -1, score = 0, update = -1;
      const auto start = std::chrono::steady_clock::now();
      recognizeLimited(&probe, one, 1, &index, &patch, &score, &update, o.viewLimit);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (f == p.finger ? genuine : impostor).add(index == 0, seconds);
    }
  }

  std::printf("synthetic fingers: %d, templates enrolled from %d touches, %d probes per finger, seed %llu, view limit %d\n",
              o.fingers, synthetic::kEnrolmentTouches, o.probes, static_cast<unsigned long long>(o.seed),
              o.viewLimit);
  std::printf("mean stored template size: %lld bytes\n", static_cast<long long>(templateBytes / o.fingers));
  genuine.print("genuine");
  impostor.print("impostor");

  for (Probe& p : probes) freeFtrRecord(&p.features);
  for (TemplateHandle*& t : templates) DestroyTemplate(&t);
  return 0;
}
