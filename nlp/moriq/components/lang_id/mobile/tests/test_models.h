// Small language identifier models for tests, written with the model writer:
// the five feature specifications of a real model with small n-gram domains,
// and a network whose weights come from a fixed seed.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_TEST_MODELS_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_TEST_MODELS_H_

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/langid_model_writer/model-writer.h"
#include "tools/langid_model_writer/network-writer.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace testing {

using langid_model_writer::ChunkValues;
using langid_model_writer::InputSpec;
using langid_model_writer::LayerValues;
using langid_model_writer::MatrixValues;
using langid_model_writer::ModelSpec;
using langid_model_writer::NetworkValues;
using langid_model_writer::ParameterSpec;

// The 110 language codes of a real model, in label order.
inline const std::vector<std::string>& RealLanguages() {
  // Allocated once and never freed, so the returned reference stays valid even for code that runs
  // during static destruction.
  static const auto* const kCodes = new std::vector<std::string>{
      "ko", "en", "es", "sr", "fr", "it", "zh", "id", "pt", "de", "da", "ro", "tr", "ja",
      "uk", "nl", "ru", "th", "hi", "vi", "fi", "no", "pl", "ms", "hr", "hu", "ar", "bg",
      "sv", "fil", "cs", "fa", "sk", "bn", "sq", "lt", "ca", "sl", "ht", "la", "ur", "el",
      "af", "et", "eu", "iw", "lv", "sw", "yo", "ceb", "az", "bs", "mt", "hy", "be", "cy",
      "ne", "is", "gl", "so", "eo", "ig", "pa", "km", "lo", "ga", "hmn", "yi", "mk", "mi",
      "kn", "zu", "te", "jv", "mr", "ta", "gu", "ka", "ha", "mn", "su", "uz", "kk", "ml",
      "ny", "my", "tg", "st", "si", "mg", "am", "co", "fy", "gd", "haw", "ku", "ky", "lb",
      "ps", "sd", "sm", "sn", "xh", "bg-Latn", "el-Latn", "hi-Latn", "ja-Latn", "ru-Latn",
      "zh-Latn", "ar-Latn"};
  return *kCodes;
}

// Shared by the feature text and the network: NgramSpec writes it as id_dim and SmallNetwork gives
// each n-gram chunk this many rows, so both follow a change made here.
inline constexpr int kNgramRows = 50;
// Row count of the script chunk only. The script feature's text carries no id_dim, so this number
// appears nowhere in the parameters.
inline constexpr int kScriptRows = 185;

// Draws rows * cols values from [-1, 1). The generator is taken by reference and advances with
// each value, so the order of calls decides what every matrix contains.
inline MatrixValues RandomMatrix(std::mt19937& random, int rows, int cols,
                                 QuantizationType type) {
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  MatrixValues matrix{rows, cols, type, {}};
  for (int i = 0; i < rows * cols; ++i) matrix.values.push_back(value(random));
  return matrix;
}

// Five chunks (widths 2, 2, 4, 2, 2 as bigrams, quadgrams, scripts, trigrams,
// unigrams), one hidden layer of 6 units, and outputs softmax units.
inline NetworkValues SmallNetwork(int outputs, uint32_t seed = 1) {
  std::mt19937 random(seed);
  NetworkValues network;
  // Must agree, in order, with language_identifier_embedding_dims in IdentifierParameters.
  const int widths[] = {2, 2, 4, 2, 2};
  int input = 0;
  for (int c = 0; c < 5; ++c) {
    // Chunk 2 belongs to the script feature, which stands third in the feature list; the other
    // four are n-gram chunks.
    const int rows = c == 2 ? kScriptRows : kNgramRows;
    network.chunks.push_back({RandomMatrix(random, rows, widths[c], QuantizationType::UINT4), 1});
    input += widths[c];
  }
  // By now input is 2 + 2 + 4 + 2 + 2 = 12, so the weights are 12 by 6. Braced initialisers are
  // evaluated left to right, so the weights are drawn before the 6 by 1 matrix; swapping them
  // would change the model a seed produces.
  LayerValues hidden{RandomMatrix(random, input, 6, QuantizationType::BFLOAT16),
                     RandomMatrix(random, 6, 1, QuantizationType::NONE)};
  LayerValues softmax{RandomMatrix(random, 6, outputs, QuantizationType::BFLOAT16),
                      RandomMatrix(random, outputs, 1, QuantizationType::NONE)};
  network.layers = {hidden, softmax};
  return network;
}

// The writer's error text is dropped here, so a caller has only the returned bytes to judge by.
inline std::string SmallNetworkBytes(int outputs, uint32_t seed = 1) {
  std::string error;
  return langid_model_writer::WriteNetwork(SmallNetwork(outputs, seed), &error);
}

// NgramSpec(2) ends in "id_dim=50,size=2)"; only the size differs between the four n-gram
// features.
inline std::string NgramSpec(int size) {
  return "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
         "use_equal_weight=false,id_dim=" +
         std::to_string(kNgramRows) + ",size=" + std::to_string(size) + ")";
}

// The parameters a language identifier reads, for languages.
inline std::vector<ParameterSpec> IdentifierParameters(const std::string& languages,
                                                       const std::string& lowercase = "true") {
  // Dims, names and features are parallel lists: entry i of each describes chunk i of
  // SmallNetwork. That is why the n-gram sizes run 2, 4, then scripts, then 3, 1. Reordering one
  // list means reordering the others and the widths.
  return {
      {"lang_id_lowercase_input", lowercase},
      {"language_identifier_embedding_dims", "2;2;4;2;2"},
      {"language_identifier_embedding_names",
       "bigrams;quadgrams;relevant-scripts;trigrams;unigrams"},
      {"language_identifier_features",
       NgramSpec(2) + ";" + NgramSpec(4) +
           ";continuous-bag-of-relevant-scripts(script_detector_name="
           "approx-unicode-script-detector);" +
           NgramSpec(3) + ";" + NgramSpec(1)},
      {"supported_languages", languages},
      {"per_lang_reliability_thresholds", "de=0.5,en=0.4"},
  };
}

// A valid model of the given languages.
inline std::string SmallModel(const std::vector<std::string>& languages, uint32_t seed = 1,
                              const std::string& lowercase = "true") {
  // Joins the codes without a trailing comma: {"en", "de"} becomes "en,de". The network gets one
  // output per code, so list and softmax layer stay the same length.
  std::string list;
  for (size_t i = 0; i < languages.size(); ++i) list += (i == 0 ? "" : ",") + languages[i];
  ModelSpec spec;
  spec.parameters = IdentifierParameters(list, lowercase);
  spec.inputs = std::vector<InputSpec>{
      langid_model_writer::NetworkInput(SmallNetworkBytes(static_cast<int>(languages.size()), seed))};
  return langid_model_writer::WriteModel(spec);
}

// The bytes as a buffer that starts 16-byte aligned, as the built-in model
// does.
class AlignedBytes {
 public:
  // Rounds up to whole blocks and adds one: 17 bytes take 2 + 1 blocks, and 0 bytes still take
  // one, so data() points at real storage for empty input. The vector zeroes its blocks, so the
  // bytes after size() read as 0.
  explicit AlignedBytes(const std::string& bytes)
      : storage_((bytes.size() + 15) / 16 + 1), size_(bytes.size()) {
    if (!bytes.empty()) std::memcpy(storage_.data(), bytes.data(), bytes.size());
  }
  const char* data() const { return reinterpret_cast<const char*>(storage_.data()); }
  char* mutable_data() { return reinterpret_cast<char*>(storage_.data()); }
  size_t size() const { return size_; }

 private:
  // The alignment of the element type is what makes the vector's storage start on a 16-byte
  // boundary; a vector of char would not promise that.
  struct alignas(16) Block {
    unsigned char bytes[16];
  };
  std::vector<Block> storage_;
  // The exact byte count, kept separately because storage_ is rounded up and padded.
  size_t size_;
};

}  // namespace testing
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_TEST_MODELS_H_
