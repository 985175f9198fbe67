/*
 * Turns a text into a list of languages sorted by probability. LangIdCore reads the parameters,
 * network and language list from a ModelProvider once, in its constructor, and becomes valid only
 * when that setup runs to its end. A ranking passes the text through tokenizer, feature extractor
 * and network, turns the logits into probabilities and names each by its index in the language
 * list. LangId owns a LangIdCore and forwards to it.
 */
#include "nlp/moriq/components/lang_id/mobile/lang-id.h"

#include <algorithm>
#include <string_view>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/lite-strings.h"
#include "nlp/moriq/components/lang_id/mobile/custom-tokenizer.h"
#include "nlp/moriq/components/lang_id/mobile/softmax.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

// Reported source of this file's messages.
constexpr char kSource[] = "nlp/moriq/components/lang_id/mobile/lang-id.cc";

// Logs every item of the per-language list that is not code=number; the
// values themselves take no part in ranking.
void ValidatePerLanguageThresholds(const std::string& list) {
  for (std::string_view item : SplitOnChar(list.data(), list.size(), ',')) {
    if (item.empty()) continue;
    const std::vector<std::string_view> pieces = SplitOnChar(item.data(), item.size(), '=');
    float threshold;
    // The count is tested first so that pieces[1] exists. In "en=0.7,fr,a=1=2" the first item
    // passes, while "fr" gives one piece and "a=1=2" three, so both are logged.
    if (pieces.size() != 2 || !LiteAtof(std::string(pieces[1]), &threshold)) {
      LOG_AT(ERROR, kSource, 169) << "Broken token: \"" << item << "\"";
    }
  }
}

}  // namespace

bool LanguageResultLess(const LanguageResult& a, const LanguageResult& b) {
  if (a.second != b.second) return a.second > b.second;
  return a.first < b.first;
}

LangIdCore::LangIdCore(std::unique_ptr<ModelProvider> provider)
    : model_provider_(std::move(provider)) {
  if (model_provider_ == nullptr || !model_provider_->is_valid()) {
    LOG_AT(ERROR, kSource, 47) << "Invalid model provider";
    return;
  }
  const EmbeddingNetworkParams* params = model_provider_->GetNetworkParams();
  if (params == nullptr) {
    LOG_AT(ERROR, kSource, 53) << "No NN params";
    return;
  }
  // params stays owned by model_provider_, which is declared before network_ and is therefore
  // destroyed after it; keep that member order.
  network_ = std::make_unique<EmbeddingNetwork>(params);
  languages_ = model_provider_->GetLanguageList();
  if (languages_.empty()) {
    LOG_AT(ERROR, kSource, 60) << "No known languages";
    return;
  }
  const ParameterContext context = model_provider_->GetParameterContext();
  // Configure calls the extractor's Setup, so it comes before Init. context is a local copy:
  // nothing may hold a reference to it once the constructor ends.
  Configure(context);
  feature_extractor_.Init(context);
  valid_ = true;
}

LangIdCore::~LangIdCore() = default;

void LangIdCore::Configure(const ParameterContext& context) {
  lowercase_input_ = context.GetBool("lang_id_lowercase_input", false);
  feature_extractor_.Setup(context);
  ValidatePerLanguageThresholds(context.Get("per_lang_reliability_thresholds", ""));
}

void LangIdCore::ComputeLogits(const char* text, size_t length, std::vector<float>* logits) {
  LightSentence words;
  TokenizeForLangId(lowercase_input_, text, length, &words);
  const std::vector<FeatureItems> features = feature_extractor_.ExtractChunkFeatures(words);
  // network_ is not tested here. An identifier whose setup failed early has none, so callers check
  // valid_ first, as RankLanguages does.
  network_->ComputeLogits(features, logits);
}

void LangIdCore::RankLanguages(const char* text, size_t length,
                               std::vector<LanguageResult>* results) {
  if (results == nullptr) return;
  results->clear();
  if (!valid_) {
    results->emplace_back(kUnknownLanguage, 1.0f);
    return;
  }
  std::vector<float> logits;
  ComputeLogits(text, length, &logits);
  const std::vector<float> probabilities = ComputeProbabilities(logits, 1.0f);
  float sum = 0.0f;
  for (size_t i = 0; i < probabilities.size(); ++i) {
    // The index is the softmax label, so codes are attached before sorting moves the entries.
    results->emplace_back(LanguageForLabel(static_cast<int>(i)), probabilities[i]);
    sum += probabilities[i];
  }
  // Scales the sum to 1 without changing the order: 0.5 and 0.3, with sum 0.8, become 0.625 and
  // 0.375. Without probabilities there is no entry to divide.
  for (LanguageResult& result : *results) result.second /= sum;
  // Stable: a model whose logits are not finite gives NaN probabilities,
  // which order with nothing; a stable sort stays within the vector even
  // then, and on numbers gives the same order as any other sort.
  std::stable_sort(results->begin(), results->end(), LanguageResultLess);
}

std::string LangIdCore::LanguageForLabel(int label) const {
  // With three languages, labels 0 to 2 have a code; 3 and -1 give "und".
  if (label >= 0 && static_cast<size_t>(label) < languages_.size()) return languages_[label];
  LOG_AT(ERROR, kSource, 203) << "Softmax label " << label << " outside range [0, "
                              << languages_.size() << ")";
  return kUnknownLanguage;
}

// core_ is set here and not replaced later, so the other methods use it without a null test.
LangId::LangId(std::unique_ptr<ModelProvider> provider)
    : core_(std::make_unique<LangIdCore>(std::move(provider))) {}

LangId::~LangId() = default;

void LangId::RankLanguages(const char* text, size_t length,
                           std::vector<LanguageResult>* results) {
  core_->RankLanguages(text, length, results);
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
