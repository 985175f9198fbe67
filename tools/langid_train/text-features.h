// The identifier's own path from text to feature vectors: its tokeniser
// (with its lower-casing) and its embedding feature extractor, set up from a
// model's parameters. Hashing, lower-casing and script numbers are therefore
// those of the identifier. One object per thread: extraction keeps working
// counters.
#ifndef TOOLS_LANGID_TRAIN_TEXT_FEATURES_H_
#define TOOLS_LANGID_TRAIN_TEXT_FEATURES_H_

#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-items.h"
#include "nlp/moriq/components/lang_id/mobile/lang-id-feature-extractor.h"
#include "tools/langid_train/model-config.h"

namespace langid_train {

class TextFeatures {
 public:
  // Aborts, as the identifier would, on malformed feature parameters.
  explicit TextFeatures(const ModelConfig& config);

  // One feature vector per chunk for text (UTF-8).
  std::vector<nlp_moriq::mobile::FeatureItems> Extract(const std::string& text);

 private:
  bool lowercase_ = false;
  nlp_moriq::mobile::lang_id::LangIdEmbeddingFeatureExtractor extractor_;
};

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_TEXT_FEATURES_H_
