// Descriptors of feature functions, as parsed from a feature specification
// (fml-parser.h), and their canonical text form.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nlp_moriq {
namespace mobile {

struct FeatureFunctionSpec {
  std::string type;
  std::string name;  // given with ':'; empty when absent
  int argument = 0;
  std::vector<std::pair<std::string, std::string>> parameters;  // in order
  std::vector<std::unique_ptr<FeatureFunctionSpec>> children;
};

using FeatureFunctionSpecs = std::vector<std::unique_ptr<FeatureFunctionSpec>>;

// Returns the canonical text of spec: type, then "(" argument and
// name="value" parameters ")" when there are any, then ".child" for one
// child or " { a b } " for several. The name is not part of it.
std::string ToFml(const FeatureFunctionSpec& spec);

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_DESCRIPTORS_H_
