// The language identifier: ranks every language of its model for a text.
//
// An identifier is valid or invalid for its whole life, decided when it is
// built; an invalid one (problems logged as ERROR lines) ranks every text as
// the single result ("und", 1.0). Rankings on one identifier must not
// overlap (the n-gram features keep working counters inside it); separate
// identifiers share nothing writable.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network.h"
#include "nlp/moriq/components/lang_id/mobile/lang-id-feature-extractor.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// A language code and its probability.
using LanguageResult = std::pair<std::string, float>;

// The ranking order: higher probability first; equal probabilities by code
// in byte order.
bool LanguageResultLess(const LanguageResult& a, const LanguageResult& b);

// The code of an unknown language.
inline constexpr char kUnknownLanguage[] = "und";

class LangIdCore {
 public:
  // Takes ownership of provider (may be null) and sets the identifier up
  // from it; see the file comment for failures.
  explicit LangIdCore(std::unique_ptr<ModelProvider> provider);
  LangIdCore(const LangIdCore&) = delete;
  LangIdCore& operator=(const LangIdCore&) = delete;
  ~LangIdCore();

  // Replaces *results with one (code, probability) per softmax label, the
  // probabilities summing to 1, sorted by LanguageResultLess; ("und", 1.0)
  // alone when the identifier is invalid. A null results does nothing.
  void RankLanguages(const char* text, size_t length, std::vector<LanguageResult>* results);

  // Replaces *logits with the network's output for text. Requires a valid
  // identifier.
  void ComputeLogits(const char* text, size_t length, std::vector<float>* logits);

  // The code of softmax label label, or "und" (with an ERROR line) for a
  // label outside the language list.
  std::string LanguageForLabel(int label) const;

  bool is_valid() const { return valid_; }

 private:
  void Configure(const ParameterContext& context);

  std::unique_ptr<ModelProvider> model_provider_;
  bool lowercase_input_ = false;
  LangIdEmbeddingFeatureExtractor feature_extractor_;
  std::unique_ptr<EmbeddingNetwork> network_;
  bool valid_ = false;
  std::vector<std::string> languages_;
};

class LangId {
 public:
  // Takes ownership of provider (may be null).
  explicit LangId(std::unique_ptr<ModelProvider> provider);
  LangId(const LangId&) = delete;
  LangId& operator=(const LangId&) = delete;
  virtual ~LangId();

  // As LangIdCore::RankLanguages; text is UTF-8.
  void RankLanguages(const char* text, size_t length, std::vector<LanguageResult>* results);

  bool is_valid() const { return core_->is_valid(); }

 private:
  std::unique_ptr<LangIdCore> core_;
};

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_H_
