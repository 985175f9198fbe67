// The input of the language identifier's feature functions: the tokens of a
// text, each "^" + word + "$", and the feature function and extractor types
// over it. Functions register in the "light sentence feature function"
// registry.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LIGHT_SENTENCE_FEATURES_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LIGHT_SENTENCE_FEATURES_H_

#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-extractor.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

using LightSentence = std::vector<std::string>;

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

NLP_MORIQ_DEFINE_REGISTRY_NAME(
    nlp_moriq::mobile::FeatureFunction<nlp_moriq::mobile::lang_id::LightSentence>,
    "light sentence feature function");

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

using LightSentenceFeature = FeatureFunction<LightSentence>;
using LightSentenceExtractor = FeatureExtractor<LightSentence>;

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LIGHT_SENTENCE_FEATURES_H_
