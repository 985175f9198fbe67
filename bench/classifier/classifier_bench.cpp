// Messages per second for short and long messages, and the time and heap
// memory of loading models of 50,000 and 500,000 weights.
//
// Models are generated here: feature texts of one to three words from a
// vocabulary of 5,000 words, written once per size to a temporary file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "learning/halvern/zentrope/classifier/message_classifier.pb.h"
#include "learning/halvern/zentrope/classifier/sensitive_classifier_model.h"

namespace halvern::zentrope::classifier {
namespace {

constexpr int kVocabulary = 5000;

std::string Word(int index) { return "w" + std::to_string(index); }

// Text of `words` random vocabulary words separated by blanks.
std::string RandomText(std::mt19937& random, int words) {
  std::uniform_int_distribution<int> word(0, kVocabulary - 1);
  std::string text = Word(word(random));
  for (int i = 1; i < words; ++i) text += " " + Word(word(random));
  return text;
}

// Generated model files by weight count, removed at exit.
struct ModelFiles {
  std::map<int, std::string> paths;
  ~ModelFiles() {
    for (const auto& [weights, path] : paths) std::remove(path.c_str());
  }
};

// Path of a model file with `weights` distinct features, written on first use.
const std::string& ModelFile(int weights) {
  static ModelFiles files;
  std::string& path = files.paths[weights];
  if (!path.empty()) return path;
  std::mt19937 random(weights);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  std::uniform_int_distribution<int> length(1, 3);
  ClassifierProto proto;
  Classifier* classifier = proto.add_classifier_model();
  classifier->set_classifier_threshold(0.75);
  // Names are distinct, as a trained model's are: half carry a running
  // number, the other half are plain word texts drawn again when already
  // taken (short ones repeat often in a vocabulary of 5,000 words).
  std::unordered_set<std::string> names;
  for (int i = 0; i < weights; ++i) {
    std::string name;
    do {
      name = RandomText(random, length(random)) + (i % 2 ? "" : " n" + std::to_string(i));
    } while (!names.insert(name).second);
    Classifier::FeatureWeight* feature = classifier->add_feature_weight();
    feature->set_name(name);
    feature->set_weight(weight(random));
  }
  path = "/tmp/classifier_bench_model_" + std::to_string(getpid()) + "_" + std::to_string(weights);
  std::ofstream(path, std::ios::binary) << proto.SerializeAsString();
  return path;
}

std::unique_ptr<SensitiveClassifierModel> LoadOrDie(const std::string& path) {
  std::string error;
  auto model = LoadSensitiveClassifierModel(path, &error);
  if (model == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return model;
}

void BM_LoadModel(benchmark::State& state) {
  const std::string& path = ModelFile(static_cast<int>(state.range(0)));
  size_t heap_bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto model = LoadOrDie(path);
    heap_bytes = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(model.get());
    if (model->weights.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the model holds fewer distinct weights than it was written with");
      break;
    }
  }
  state.counters["heap_MB"] = static_cast<double>(heap_bytes) / (1 << 20);
  state.counters["weights"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoadModel)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

// Scores a rotating set of messages of `words` words (with some punctuation
// and capitals, as typed) against a model of 50,000 weights.
void BM_ScoreMessages(benchmark::State& state) {
  static const auto model = LoadOrDie(ModelFile(50000));
  const int words = static_cast<int>(state.range(0));
  std::mt19937 random(words);
  std::vector<std::string> messages;
  for (int i = 0; i < 64; ++i) messages.push_back("Hey, " + RandomText(random, words) + "!");
  size_t next = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& message = messages[next++ % messages.size()];
    benchmark::DoNotOptimize(IsAnySensitive(*model, {message}));
    bytes += static_cast<int64_t>(message.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ScoreMessages)->ArgName("words")->Arg(5)->Arg(100);

}  // namespace
}  // namespace halvern::zentrope::classifier
