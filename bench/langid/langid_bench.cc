// Time to build an identifier (what loadModel does), time to rank texts of
// 10, 100 and 1,000 characters (what detectLanguage does, without the JNI
// string conversion), and the heap memory one identifier holds.
//
// The model has the geometry of a full model (five UINT4 chunks of 2300,
// 11100, 185, 11100 and 2300 rows, a bfloat16 hidden layer of 190 units, 110
// outputs) with weights from a fixed seed; ranking cost depends on the
// geometry, not on the weights.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/lang-id.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/tests/test_models.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using testing::AlignedBytes;

std::string NgramSpec(int id_dim, int size) {
  return "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
         "use_equal_weight=false,id_dim=" +
         std::to_string(id_dim) + ",size=" + std::to_string(size) + ")";
}

std::string FullSizeModel() {
  std::mt19937 random(5103);
  langid_model_writer::NetworkValues network;
  const int rows[] = {2300, 11100, 185, 11100, 2300};
  const int widths[] = {18, 18, 8, 18, 18};
  for (int c = 0; c < 5; ++c) {
    network.chunks.push_back(
        {testing::RandomMatrix(random, rows[c], widths[c], QuantizationType::UINT4), 1});
  }
  network.layers.push_back({testing::RandomMatrix(random, 80, 190, QuantizationType::BFLOAT16),
                            testing::RandomMatrix(random, 190, 1, QuantizationType::NONE)});
  network.layers.push_back({testing::RandomMatrix(random, 190, 110, QuantizationType::BFLOAT16),
                            testing::RandomMatrix(random, 110, 1, QuantizationType::NONE)});
  std::string error;
  langid_model_writer::ModelSpec spec;
  spec.parameters = testing::IdentifierParameters("");
  for (auto& parameter : *spec.parameters) {
    if (*parameter.name == "language_identifier_embedding_dims") parameter.value = "18;18;8;18;18";
    if (*parameter.name == "language_identifier_features") {
      parameter.value = NgramSpec(2300, 2) + ";" + NgramSpec(11100, 4) +
                        ";continuous-bag-of-relevant-scripts(script_detector_name="
                        "approx-unicode-script-detector);" +
                        NgramSpec(11100, 3) + ";" + NgramSpec(2300, 1);
    }
    if (*parameter.name == "supported_languages") {
      std::string list;
      for (const std::string& code : testing::RealLanguages()) list += (list.empty() ? "" : ",") + code;
      parameter.value = list;
    }
  }
  spec.inputs = std::vector<langid_model_writer::InputSpec>{
      langid_model_writer::NetworkInput(langid_model_writer::WriteNetwork(network, &error))};
  return langid_model_writer::WriteModel(spec);
}

const AlignedBytes& Model() {
  static const AlignedBytes* const kModel = new AlignedBytes(FullSizeModel());
  return *kModel;
}

std::unique_ptr<LangId> NewLangId() {
  return std::make_unique<LangId>(
      std::make_unique<ModelProviderFromFlatbuffer>(Model().data(), Model().size()));
}

// Words of mixed European text, cut to characters (code points) exactly.
std::string Text(size_t characters) {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "über", "straße",
                                       "café", "naïve", "jumps", "over", "lazy", "dog"};
  std::mt19937 random(static_cast<uint32_t>(characters));
  std::string text;
  size_t count = 0;
  while (count < characters) {
    const std::string word = std::string(kWords[random() % 12]) + " ";
    for (size_t i = 0; i < word.size() && count < characters;) {
      const size_t length = (static_cast<unsigned char>(word[i]) >= 0xC0) ? 2 : 1;
      text.append(word, i, length);
      i += length;
      ++count;
    }
  }
  return text;
}

void BM_LoadModel(benchmark::State& state) {
  Model();
  for (auto _ : state) {
    std::unique_ptr<LangId> id = NewLangId();
    benchmark::DoNotOptimize(id.get());
  }
  state.counters["model_bytes"] = static_cast<double>(Model().size());
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMicrosecond);

void BM_DetectLanguage(benchmark::State& state) {
  const std::unique_ptr<LangId> id = NewLangId();
  const std::string text = Text(static_cast<size_t>(state.range(0)));
  std::vector<LanguageResult> results;
  for (auto _ : state) {
    id->RankLanguages(text.data(), text.size(), &results);
    benchmark::DoNotOptimize(results.data());
  }
  state.counters["characters"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DetectLanguage)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Heap bytes in use after building one identifier, less those before: what
// each handle costs beyond the shared model bytes.
void BM_MemoryPerHandle(benchmark::State& state) {
  Model();
  double bytes = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    std::unique_ptr<LangId> id = NewLangId();
    bytes = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(id.get());
  }
  state.counters["heap_bytes_per_handle"] = bytes;
}
BENCHMARK(BM_MemoryPerHandle)->Iterations(5);

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

BENCHMARK_MAIN();
