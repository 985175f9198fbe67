/*
 * Measures which share of a text's characters belongs to each script. Setup creates the detector
 * and reads the domain size, Init builds the feature type from that size, and Evaluate counts into
 * a local histogram and emits its non-zero bins. A detector that could not be created does not
 * stop Setup; Evaluate checks for it instead.
 */
#include "nlp/moriq/components/lang_id/mobile/features/relevant-script-feature.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/utf8.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

constexpr char kRelevantScriptFeatureHeader[] =
    "nlp/moriq/components/lang_id/mobile/features/relevant-script-feature.h";

constexpr char kDefaultScriptDetector[] = "tiny-script-detector";
constexpr int kDefaultNumSupportedScripts = 172;

// Registration happens as a side effect of initialising this constant.
[[maybe_unused]] const bool kRegistered = RegisterRelevantScriptFeature();

}  // namespace

bool RegisterRelevantScriptFeature() {
  return RegisterComponent<LightSentenceFeature, RelevantScriptFeature>(
      "continuous-bag-of-relevant-scripts", kRelevantScriptFeatureHeader, 39);
}

void RelevantScriptFeature::Setup(const ParameterContext&) {
  std::string detector_name = ParameterValue("script_detector_name");
  if (detector_name.empty()) detector_name = kDefaultScriptDetector;
  script_detector_.reset(ScriptDetector::Create(detector_name.c_str()));
  num_supported_scripts_ = IntParameter("num_supported_scripts", kDefaultNumSupportedScripts);
}

void RelevantScriptFeature::Init(const ParameterContext&) {
  set_feature_type(new NumericFeatureType(FeatureFunctionName(), num_supported_scripts_));
}

void RelevantScriptFeature::Evaluate(const LightSentence& sentence, FeatureItems* items) {
  if (script_detector_ == nullptr) return;
  // A negative count would become a huge vector size; clamped to 0 it gives an empty histogram,
  // and no script passes the range test below.
  const int num_scripts = std::max<int32_t>(num_supported_scripts_, 0);
  std::vector<int> counts(num_scripts, 0);
  int total = 0;
  for (const std::string& token : sentence) {
    if (token.empty()) continue;
    // The first character is the "^" mark.
    size_t position = Utf8CharLength(token[0]);
    // For "^ab$" this counts a and b: at "$" next is 4, the token's size, and the loop ends.
    while (position < token.size()) {
      const int num_bytes = Utf8CharLength(token[position]);
      const size_t next = position + num_bytes;
      // The character that reaches the end of the token is the "$" mark, or
      // a truncated sequence whose bytes would lie past the token: it is not
      // counted, so it is not classified either.
      if (next >= token.size()) break;
      const int script = script_detector_->ScriptOf(token.data() + position, num_bytes);
      // Guards the index into counts. Characters whose script falls outside the range are left out
      // of total too, so the emitted weights still add up to 1, apart from rounding.
      if (script >= 0 && script < num_scripts) {
        ++counts[script];
        ++total;
      }
      position = next;
    }
  }
  for (int script = 0; script < num_scripts; ++script) {
    if (counts[script] == 0) continue;
    // A non-zero bin implies total is at least 1. Three characters of one script and one of
    // another give 0.75 and 0.25.
    const float weight = static_cast<float>(counts[script]) / static_cast<float>(total);
    items->Add(feature_type(), ContinuousFeatureValue(static_cast<uint32_t>(script), weight));
  }
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
