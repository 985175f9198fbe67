// Feature functions over a test input, registered in their own registry, for
// the framework's tests.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_TEST_FEATURES_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_TEST_FEATURES_H_

#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-feature-extractor.h"
#include "nlp/moriq/components/common/mobile/feature-extractor.h"

namespace nlp_moriq {
namespace mobile {

struct TestInput {
  std::vector<int> values;
};

}  // namespace mobile
}  // namespace nlp_moriq

NLP_MORIQ_DEFINE_REGISTRY_NAME(nlp_moriq::mobile::FeatureFunction<nlp_moriq::mobile::TestInput>,
                               "test input feature function");

namespace nlp_moriq {
namespace mobile {

using TestFeatureFunction = FeatureFunction<TestInput>;
using TestFeatureExtractor = FeatureExtractor<TestInput>;

// "count-values(domain=N,flag=B)": one item, the number of values, unless
// there are none. Its type has domain size N (default 10).
class CountValues : public TestFeatureFunction {
 public:
  void Setup(const ParameterContext&) override { flag_ = BoolParameter("flag", false); }
  void Init(const ParameterContext&) override {
    set_feature_type(new NumericFeatureType(FeatureFunctionName(), IntParameter("domain", 10)));
  }
  int64_t ComputeValue(const TestInput& input) const override {
    return input.values.empty() ? -1 : static_cast<int64_t>(input.values.size());
  }
  bool flag() const { return flag_; }

 private:
  bool flag_ = false;
};

// "set-type-twice": sets its feature type a second time in Init.
class SetTypeTwice : public TestFeatureFunction {
 public:
  void Init(const ParameterContext&) override {
    set_feature_type(new NumericFeatureType("first", 1));
    set_feature_type(new NumericFeatureType("second", 1));
  }
};

// Registers the test functions once per process.
inline void RegisterTestFeatures() {
  static const bool registered =
      RegisterComponent<TestFeatureFunction, CountValues>("count-values", "test", 1) &&
      RegisterComponent<TestFeatureFunction, SetTypeTwice>("set-type-twice", "test", 2);
  static_cast<void>(registered);
}

class TestEmbeddingFeatureExtractor
    : public EmbeddingFeatureExtractor<TestFeatureExtractor, TestInput> {
 public:
  std::string ParameterPrefix() const override { return "test"; }
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_TEST_FEATURES_H_
