// The language identifier's embedding feature extractor: its parameters are
// named "language_identifier_features", "language_identifier_embedding_names"
// and "language_identifier_embedding_dims".
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FEATURE_EXTRACTOR_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FEATURE_EXTRACTOR_H_

#include <string>

#include "nlp/moriq/components/common/mobile/embedding-feature-extractor.h"
#include "nlp/moriq/components/lang_id/mobile/light-sentence-features.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class LangIdEmbeddingFeatureExtractor
    : public EmbeddingFeatureExtractor<LightSentenceExtractor, LightSentence> {
 public:
  std::string ParameterPrefix() const override { return "language_identifier"; }
};

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FEATURE_EXTRACTOR_H_
