// The small valid model that the ranking fuzzer and the seed writer use.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_FUZZ_MODEL_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_FUZZ_MODEL_H_

#include <cstddef>
#include <string>

#include "nlp/moriq/components/lang_id/mobile/tests/test_models.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

inline constexpr size_t kFuzzModelLanguages = 110;

inline std::string FuzzModel() { return testing::SmallModel(testing::RealLanguages()); }

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FUZZ_FUZZ_MODEL_H_
