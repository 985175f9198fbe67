// "continuous-bag-of-relevant-scripts": the histogram of the writing
// systems of a text.
//
// Every character of every token except the first and the last (the "^"
// and "$" marks) is classified by a script detector; each script s with
// 0 <= s < num_supported_scripts that occurs becomes one continuous item,
// in script order, weighted by its share of the counted characters.
// Parameters: script_detector_name (a "script detector" component, default
// and when empty "tiny-script-detector") and num_supported_scripts (the
// feature's domain size, default 172); a value of num_supported_scripts
// that is not an integer is fatal, a negative one fatal at Init.
//
// The function keeps nothing between calls, so calls may overlap.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_RELEVANT_SCRIPT_FEATURE_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_RELEVANT_SCRIPT_FEATURE_H_

#include <cstdint>
#include <memory>

#include "nlp/moriq/components/lang_id/mobile/light-sentence-features.h"
#include "nlp/moriq/components/lang_id/mobile/script/script-detector.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class RelevantScriptFeature : public LightSentenceFeature {
 public:
  // Creates the detector named by script_detector_name, replacing any
  // earlier one. An unregistered name logs the registry's ERROR lines and
  // leaves the function without a detector.
  void Setup(const ParameterContext& context) override;

  void Init(const ParameterContext& context) override;

  // Appends one item per counted script. Without a detector no character
  // can be classified, so nothing is appended.
  void Evaluate(const LightSentence& sentence, FeatureItems* items) override;

 private:
  std::unique_ptr<ScriptDetector> script_detector_;
  int32_t num_supported_scripts_ = 0;
};

// Registers RelevantScriptFeature as "continuous-bag-of-relevant-scripts";
// run once at library load. Returns false, logging ERROR lines, when the
// name is already taken.
bool RegisterRelevantScriptFeature();

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_RELEVANT_SCRIPT_FEATURE_H_
