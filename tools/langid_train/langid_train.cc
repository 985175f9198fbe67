// Trains the language identifier's built-in model from the corpus that
// data/fetch.mjs writes and stores its "SM00" container.
//
//   langid_train DATA_DIR OUTPUT [--threads N] [--epochs N] [--finetune-epochs N]
//                [--seed N] [--max-per-label N]
//
// DATA_DIR holds train.tsv and heldout.tsv. Prints one progress line per
// epoch, then the thresholds, the container size and the training time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/langid_train/corpus.h"
#include "tools/langid_train/model-config.h"
#include "tools/langid_train/trainer.h"

namespace {

// Wrong arguments exit with 2, a run that fails with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: langid_train DATA_DIR OUTPUT [--threads N] [--epochs N] "
               "[--finetune-epochs N] [--seed N] [--max-per-label N]\n");
  return 2;
}

// Accepts only a whole non-negative decimal number: "12x", an empty string and "-3" are refused.
bool ParseNumber(const char* text, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string data = argv[1];
  const std::string output = argv[2];
  langid_train::TrainOptions options;
  // Options come as name and value pairs, hence the step of 2. A name without a value ends in the
  // usage text, and a repeated option replaces the earlier value.
  for (int i = 3; i < argc; i += 2) {
    long long value = 0;
    if (i + 1 >= argc || !ParseNumber(argv[i + 1], &value)) return Usage();
    // The range is part of the condition, so a known option with a value out of range falls
    // through the chain to Usage as an unknown one does.
    if (!std::strcmp(argv[i], "--threads") && value >= 1 && value <= 64) {
      options.threads = static_cast<int>(value);
    } else if (!std::strcmp(argv[i], "--epochs") && value <= 1000) {
      options.epochs = static_cast<int>(value);
    } else if (!std::strcmp(argv[i], "--finetune-epochs") && value <= 1000) {
      options.finetune_epochs = static_cast<int>(value);
    } else if (!std::strcmp(argv[i], "--seed")) {
      options.seed = static_cast<uint64_t>(value);
    } else if (!std::strcmp(argv[i], "--max-per-label") && value >= 1 && value <= 1000000) {
      options.max_per_label = static_cast<int>(value);
      // Keeps the minimum from exceeding the maximum, which the clamp in SampleEpoch requires:
      // with a minimum of 500, a maximum of 200 lowers both to 200.
      options.min_per_label = std::min(options.min_per_label, options.max_per_label);
    } else {
      return Usage();
    }
  }

  // Started before the corpus is read, so the time printed at the end includes reading and
  // writing.
  const auto start = std::chrono::steady_clock::now();
  const langid_train::ModelConfig config = langid_train::BuiltinModelConfig();
  langid_train::Corpus corpus;
  std::vector<langid_train::HeldoutText> heldout;
  std::string error;
  if (!langid_train::ReadCorpus(data + "/train.tsv", config.labels, &corpus, &error) ||
      !langid_train::ReadHeldout(data + "/heldout.tsv", config.labels, &heldout, &error)) {
    std::fprintf(stderr, "langid_train: %s\n", error.c_str());
    return 1;
  }
  for (size_t l = 0; l < config.labels.size(); ++l) {
    // Only a warning: SampleEpoch passes over a label without documents, and the run goes on.
    if (corpus.documents[l].empty()) {
      std::fprintf(stderr, "langid_train: no training text for %s\n", config.labels[l].c_str());
    }
  }
  langid_train::TrainResult result;
  const bool ok = langid_train::Train(
      config, corpus, heldout, options,
      [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Shows each progress line at once even when stdout is a pipe or a file, where it would
        // otherwise be buffered.
        std::fflush(stdout);
      },
      &result, &error);
  if (!ok) {
    std::fprintf(stderr, "langid_train: %s\n", error.c_str());
    return 1;
  }
  // Opened only after training has succeeded, so a failed run leaves an existing output file as it
  // was.
  std::ofstream out(output, std::ios::binary);
  out.write(result.container.data(), static_cast<std::streamsize>(result.container.size()));
  // Flushing brings out errors that buffering would hide. A failed open is caught here too,
  // because the stream stays in its failed state.
  if (!out.flush()) {
    std::fprintf(stderr, "langid_train: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("thresholds:");
  for (const auto& [label, t] : result.thresholds) std::printf(" %s=%g", label.c_str(), t);
  std::printf("\n%s: %zu bytes, trained in %.1f s\n", output.c_str(), result.container.size(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}
