// What a trained model is made of: its labels, feature specifications and
// layer sizes, and the container parameters written from them. The built-in
// model's values live here and nowhere else in the trainer.
#ifndef TOOLS_LANGID_TRAIN_MODEL_CONFIG_H_
#define TOOLS_LANGID_TRAIN_MODEL_CONFIG_H_

#include <map>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/parameter-context.h"
#include "tools/langid_model_writer/model-writer.h"
#include "tools/langid_train/network.h"

namespace langid_train {

struct ModelConfig {
  std::vector<std::string> labels;
  // Per chunk, in chunk order.
  std::vector<std::string> names;
  std::vector<std::string> features;
  std::vector<int> dims;
  std::vector<int> rows;
  int hidden = 0;

  Geometry geometry() const;
  // The parameters the identifier reads when it sets up its features.
  nlp_moriq::mobile::ParameterContext FeatureContext() const;
  // Every container parameter in container order; thresholds maps a label to
  // its reliability threshold, written in label-code order.
  std::vector<langid_model_writer::ParameterSpec> ContainerParameters(
      const std::map<std::string, float>& thresholds) const;
};

// The built-in model: 110 labels, five chunks (bigrams, quadgrams,
// relevant scripts, trigrams, unigrams), 190 hidden units.
ModelConfig BuiltinModelConfig();

// Number of per-language reliability thresholds the built-in model carries.
inline constexpr int kBuiltinThresholdCount = 72;

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_MODEL_CONFIG_H_
