// Accuracy of libtorvish_jni on the held-out texts, measured through its JNI
// entry points, beside Debian's CLD2 on the same texts in the same run, and
// the time per text of both for 10-, 100- and 1,000-character texts.
//
//   langid_accuracy_bench [--heldout TSV] [--floor ALL --floor-short SHORT] [benchmark flags]
//
// Without --heldout the full held-out set of tools/langid_train/data/fetched
// is used when it has been fetched, the committed fixture otherwise. With
// --floor the run is a check: it prints the macro accuracies and fails
// when the overall one is below ALL or the 10-20 code-point one below SHORT
// (percent); no timing is run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/langid/cld2-detector.h"
#include "bench/langid/jni-detector.h"
#include "tools/langid_train/corpus.h"
#include "tools/langid_train/heldout-report.h"
#include "tools/langid_train/model-config.h"

namespace {

using langid_train::HeldoutText;

// A text of exactly length code points from the label's held-out texts,
// repeated as needed.
std::string TextOfLength(const std::vector<HeldoutText>& texts, int label, int length) {
  std::string joined;
  for (int pass = 0; pass < 100 && langid_train::CodePoints(joined) < length; ++pass) {
    for (const HeldoutText& t : texts) {
      if (t.label != label) continue;
      if (!joined.empty()) joined += ' ';
      joined += t.text;
      if (langid_train::CodePoints(joined) >= length) break;
    }
  }
  int seen = 0;
  for (size_t i = 0; i < joined.size(); ++i) {
    if ((static_cast<unsigned char>(joined[i]) & 0xC0) != 0x80 && seen++ == length) {
      return joined.substr(0, i);
    }
  }
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  std::string heldout_path = std::filesystem::exists(LANGID_FETCHED_HELDOUT)
                                 ? LANGID_FETCHED_HELDOUT
                                 : LANGID_FIXTURE;
  double floor_all = -1, floor_short = -1;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--heldout") && i + 1 < argc) {
      heldout_path = argv[++i];
    } else if (!std::strcmp(argv[i], "--floor") && i + 1 < argc) {
      floor_all = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--floor-short") && i + 1 < argc) {
      floor_short = std::atof(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }

  const std::vector<std::string> labels = langid_train::BuiltinModelConfig().labels;
  std::vector<HeldoutText> texts;
  std::string error;
  langid_bench::JniDetector ours;
  if (!langid_train::ReadHeldout(heldout_path, labels, &texts, &error) ||
      !ours.Start(LANGID_JAR, LANGID_LIBRARY_DIR, &error)) {
    std::fprintf(stderr, "langid_accuracy_bench: %s\n", error.c_str());
    return 1;
  }
  const std::set<std::string> cld2_labels = langid_bench::Cld2Labels(labels);
  std::vector<std::string> our_answers, cld2_answers;
  for (const HeldoutText& t : texts) {
    our_answers.push_back(ours.Detect(t.text, 0.0f));
    cld2_answers.push_back(langid_bench::Cld2Answer(t.text, cld2_labels));
  }
  std::printf("%zu held-out texts from %s\n", texts.size(), heldout_path.c_str());

  if (floor_all >= 0 || floor_short >= 0) {
    const langid_train::HeldoutScores s = langid_train::Score(labels, texts, our_answers, {});
    const double all = 100 * s.MacroAccuracy(-1), short_texts = 100 * s.MacroAccuracy(0);
    std::printf("macro top-1 accuracy: %.1f %% overall (floor %.1f), %.1f %% on 10-20 code "
                "points (floor %.1f)\n",
                all, floor_all, short_texts, floor_short);
    return all >= floor_all && short_texts >= floor_short ? 0 : 1;
  }

  std::fputs(langid_train::FormatReport(labels, texts, {"ours (JNI)", "CLD2"},
                                        {our_answers, cld2_answers}, {{}, cld2_labels})
                 .c_str(),
             stdout);
  std::fflush(stdout);

  // Time per text: one text per label of each length, taken in turn.
  for (const int length : {10, 100, 1000}) {
    std::vector<std::string> timed;
    for (size_t l = 0; l < labels.size(); ++l) {
      const std::string t = TextOfLength(texts, static_cast<int>(l), length);
      if (langid_train::CodePoints(t) == length) timed.push_back(t);
    }
    if (timed.empty()) continue;
    benchmark::RegisterBenchmark(("detectLanguage/" + std::to_string(length)).c_str(),
                                 [&ours, timed](benchmark::State& state) {
                                   size_t i = 0;
                                   for (auto _ : state) {
                                     benchmark::DoNotOptimize(ours.Detect(timed[i], 0.0f));
                                     i = (i + 1) % timed.size();
                                   }
                                 });
    benchmark::RegisterBenchmark(("CLD2/" + std::to_string(length)).c_str(),
                                 [&cld2_labels, timed](benchmark::State& state) {
                                   size_t i = 0;
                                   for (auto _ : state) {
                                     benchmark::DoNotOptimize(
                                         langid_bench::Cld2Answer(timed[i], cld2_labels));
                                     i = (i + 1) % timed.size();
                                   }
                                 });
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
