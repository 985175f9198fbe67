// Helpers shared by the language identifier's feature and script detector
// tests.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_LANG_ID_TEST_SUPPORT_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_LANG_ID_TEST_SUPPORT_H_

#include <android/log_capture.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-items.h"
#include "nlp/moriq/components/lang_id/mobile/light-sentence-features.h"
#include "nlp/moriq/components/lang_id/mobile/script/script-detector.h"
#include "nlp/moriq/components/lang_id/mobile/tests/encode_utf8.h"

namespace nlp_moriq {
namespace mobile {

// The script that detector gives code point c, fed as its UTF-8 bytes.
inline int ScriptOfCodePoint(const ScriptDetector& detector, uint32_t c) {
  const std::string bytes = EncodeUtf8(c);
  return detector.ScriptOf(bytes.data(), static_cast<int>(bytes.size()));
}

// The two ERROR lines a refused second registration of name logs: the
// registry's, then the registering header's at where ("file.h:line").
inline std::vector<android_log::Entry> RefusedRegistrationLog(const std::string& name,
                                                             const std::string& where) {
  return {{6, "native", "registry.h:147 Duplicate component: " + name + "\n"},
          {6, "native", where + " Problem registering " + name + "\n"}};
}

namespace lang_id {

// (id, weight) of each continuous item, in order.
using Items = std::vector<std::pair<uint32_t, float>>;

// An extractor of the one feature spec names, set up and initialised
// without parameters.
inline std::unique_ptr<LightSentenceExtractor> Build(const std::string& spec) {
  auto extractor = std::make_unique<LightSentenceExtractor>();
  extractor->Parse(spec);
  const ParameterContext context;
  extractor->Setup(context);
  extractor->Init(context);
  return extractor;
}

// The items extractor's one feature gives sentence; each must be of that
// feature's type.
inline Items Extract(LightSentenceExtractor& extractor, const LightSentence& sentence) {
  FeatureItems items;
  extractor.ExtractFeatures(sentence, &items);
  Items result;
  for (const FeatureItems::Item& item : items) {
    EXPECT_EQ(item.type, extractor.feature_types()[0]);
    result.emplace_back(ContinuousFeatureId(item.value), ContinuousFeatureWeight(item.value));
  }
  return result;
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_LANG_ID_TEST_SUPPORT_H_
