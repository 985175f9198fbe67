/*
 * Reads the feature settings once, on construction, and then takes each text through tokens to
 * feature vectors, so training and prediction see the same features for the same text.
 */
#include "tools/langid_train/text-features.h"

#include "nlp/moriq/components/lang_id/mobile/custom-tokenizer.h"

namespace langid_train {

TextFeatures::TextFeatures(const ModelConfig& config) {
  const nlp_moriq::mobile::ParameterContext context = config.FeatureContext();
  // Without this parameter the text keeps its case.
  lowercase_ = context.GetBool("lang_id_lowercase_input", false);
  extractor_.Setup(context);
  extractor_.Init(context);
}

std::vector<nlp_moriq::mobile::FeatureItems> TextFeatures::Extract(const std::string& text) {
  nlp_moriq::mobile::lang_id::LightSentence tokens;
  nlp_moriq::mobile::lang_id::TokenizeForLangId(lowercase_, text.data(), text.size(), &tokens);
  return extractor_.ExtractChunkFeatures(tokens);
}

}  // namespace langid_train
