// Feature functions and the feature extractor that runs them.
//
// A feature extractor holds the descriptors parsed from one feature
// specification and one feature function per top-level descriptor, created
// by name from the registry of FeatureFunction<OBJ>. Life cycle: Parse,
// Setup (functions read their parameters), Init (functions create their
// feature types, which then get their positions), then ExtractFeatures for
// each input. Bad parameter values are fatal checks.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/feature-descriptors.h"
#include "nlp/moriq/components/common/mobile/feature-items.h"
#include "nlp/moriq/components/common/mobile/feature-types.h"
#include "nlp/moriq/components/common/mobile/parameter-context.h"
#include "nlp/moriq/components/common/mobile/registry.h"

namespace nlp_moriq {
namespace mobile {

// Reported source of the extractor's checks.
inline constexpr char kFeatureExtractorSource[] =
    "nlp/moriq/components/common/mobile/feature-extractor.cc";
inline constexpr char kFeatureExtractorHeader[] =
    "nlp/moriq/components/common/mobile/feature-extractor.h";

class GenericFeatureExtractor;

class GenericFeatureFunction {
 public:
  GenericFeatureFunction() = default;
  GenericFeatureFunction(const GenericFeatureFunction&) = delete;
  GenericFeatureFunction& operator=(const GenericFeatureFunction&) = delete;
  virtual ~GenericFeatureFunction() { delete feature_type_; }

  // Reads the function's parameters. Does nothing by default.
  virtual void Setup(const ParameterContext& context) { static_cast<void>(context); }

  // Creates the function's feature type. Does nothing by default.
  virtual void Init(const ParameterContext& context) { static_cast<void>(context); }

  // Appends the function's feature type, when it has one, to *types (which
  // does not take ownership).
  virtual void AppendFeatureTypes(std::vector<FeatureType*>* types) const {
    if (feature_type_ != nullptr) types->push_back(feature_type_);
  }

  // Returns the feature type, or the only one AppendFeatureTypes yields, or
  // null when it yields none or several. The function keeps ownership.
  virtual FeatureType* SingleFeatureType() const;

  // Returns the name of the registry the function comes from.
  virtual const char* RegistryName() const = 0;

  // Returns the value of the first parameter called name in the descriptor,
  // or the empty string.
  std::string ParameterValue(const std::string& name) const;

  // Returns default_value for an empty value; aborts when the value is not
  // an integer.
  int IntParameter(const std::string& name, int default_value) const;

  // Returns default_value for an empty value, true for "true", false for
  // "false"; aborts on anything else.
  bool BoolParameter(const std::string& name, bool default_value) const;

  // Returns the descriptor's name when it has one, otherwise the prefix
  // (with a "." when not empty) and the descriptor's canonical text.
  std::string FeatureFunctionName() const;

  // Wiring by the owning extractor; extractor and descriptor are borrowed
  // and outlive the function.
  void Attach(const GenericFeatureExtractor* extractor, const FeatureFunctionSpec* descriptor,
              const std::string& prefix) {
    extractor_ = extractor;
    descriptor_ = descriptor;
    prefix_ = prefix;
  }

  const GenericFeatureExtractor* extractor() const { return extractor_; }
  const FeatureFunctionSpec* descriptor() const { return descriptor_; }

 protected:
  // Takes ownership of type; aborts when a type is already set.
  void set_feature_type(FeatureType* type) {
    CHECK_EQ_AT(kFeatureExtractorHeader, 259, feature_type_, nullptr);
    feature_type_ = type;
  }
  FeatureType* feature_type() const { return feature_type_; }

 private:
  const GenericFeatureExtractor* extractor_ = nullptr;
  const FeatureFunctionSpec* descriptor_ = nullptr;
  FeatureType* feature_type_ = nullptr;
  std::string prefix_;
};

// A feature function over inputs of type OBJ. Functions register in the
// registry of FeatureFunction<OBJ>, whose name the input type defines.
template <class OBJ>
class FeatureFunction : public GenericFeatureFunction,
                        public RegisterableClass<FeatureFunction<OBJ>> {
 public:
  const char* RegistryName() const override {
    return RegisterableClass<FeatureFunction<OBJ>>::registry()->name();
  }

  // Appends the function's items for object to *items. By default one item
  // (feature type, ComputeValue) unless the value is -1. Not reentrant for
  // functions that keep working storage.
  virtual void Evaluate(const OBJ& object, FeatureItems* items) {
    const int64_t value = ComputeValue(object);
    if (value != -1) items->Add(feature_type(), value);
  }

  // Returns the single value for object, or -1 for none.
  virtual int64_t ComputeValue(const OBJ& object) const {
    static_cast<void>(object);
    return -1;
  }
};

class GenericFeatureExtractor {
 public:
  GenericFeatureExtractor() = default;
  GenericFeatureExtractor(const GenericFeatureExtractor&) = delete;
  GenericFeatureExtractor& operator=(const GenericFeatureExtractor&) = delete;
  virtual ~GenericFeatureExtractor() = default;

  // Appends the descriptors of source; aborts on a syntax error.
  void Parse(const std::string& source);

  const FeatureFunctionSpecs& descriptors() const { return descriptors_; }

  // The feature types of all functions, in order, after Init. Not owned.
  const std::vector<FeatureType*>& feature_types() const { return feature_types_; }

 protected:
  // Creates one feature function per top-level descriptor.
  virtual void InitializeFeatureFunctions() = 0;

  // Appends the feature types of all functions in order.
  virtual void CollectFeatureTypes(std::vector<FeatureType*>* types) const = 0;

  // Collects the feature types and numbers them; aborts on a negative
  // domain size.
  void AssignFeatureTypes();

 private:
  FeatureFunctionSpecs descriptors_;
  std::vector<FeatureType*> feature_types_;
};

template <class OBJ>
class FeatureExtractor : public GenericFeatureExtractor {
 public:
  // Creates the functions of the parsed descriptors and sets each up.
  // Aborts when a descriptor names an unregistered function.
  void Setup(const ParameterContext& context) {
    InitializeFeatureFunctions();
    for (auto& function : functions_) function->Setup(context);
  }

  // Initialises each function, then numbers the feature types.
  void Init(const ParameterContext& context) {
    for (auto& function : functions_) function->Init(context);
    AssignFeatureTypes();
  }

  // Appends the items of every function for object to *items, in order.
  void ExtractFeatures(const OBJ& object, FeatureItems* items) {
    for (auto& function : functions_) function->Evaluate(object, items);
  }

  const std::vector<std::unique_ptr<FeatureFunction<OBJ>>>& functions() const {
    return functions_;
  }

 protected:
  void InitializeFeatureFunctions() override {
    for (const auto& descriptor : descriptors()) {
      FeatureFunction<OBJ>* function = FeatureFunction<OBJ>::Create(descriptor->type.c_str());
      CHECK(function != nullptr) << "Feature function '" << descriptor->type
                                 << "' is not registered";
      function->Attach(this, descriptor.get(), "");
      functions_.emplace_back(function);
    }
  }

  void CollectFeatureTypes(std::vector<FeatureType*>* types) const override {
    for (const auto& function : functions_) function->AppendFeatureTypes(types);
  }

 private:
  std::vector<std::unique_ptr<FeatureFunction<OBJ>>> functions_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_EXTRACTOR_H_
