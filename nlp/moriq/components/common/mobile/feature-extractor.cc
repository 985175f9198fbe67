/*
 * Implements the parts of feature functions and extractors that do not depend on the input type.
 * Parameters stay text in the borrowed descriptor and are converted on each read, so Attach must
 * come before any parameter or name lookup. Types created during Init are then gathered and
 * numbered by position.
 */
#include "nlp/moriq/components/common/mobile/feature-extractor.h"

#include "nlp/moriq/components/common/mobile/fml-parser.h"
#include "nlp/moriq/components/common/mobile/lite-strings.h"

namespace nlp_moriq {
namespace mobile {

FeatureType* GenericFeatureFunction::SingleFeatureType() const {
  // A function that overrides AppendFeatureTypes may hold no type itself, hence the fallback to
  // the collected list.
  if (feature_type_ != nullptr) return feature_type_;
  std::vector<FeatureType*> types;
  AppendFeatureTypes(&types);
  return types.size() == 1 ? types[0] : nullptr;
}

std::string GenericFeatureFunction::ParameterValue(const std::string& name) const {
  for (const auto& [key, value] : descriptor_->parameters) {
    if (key == name) return value;
  }
  return "";
}

int GenericFeatureFunction::IntParameter(const std::string& name, int default_value) const {
  const std::string value_str = ParameterValue(name);
  // A missing parameter and one given as "" look the same here; both take the default.
  if (value_str.empty()) return default_value;
  int value = 0;
  CHECK_AT(kFeatureExtractorSource, 89, LiteAtoi(value_str, &value));
  return value;
}

bool GenericFeatureFunction::BoolParameter(const std::string& name, bool default_value) const {
  const std::string value = ParameterValue(name);
  if (value.empty()) return default_value;
  if (value == "true") return true;
  if (value == "false") return false;
  LOG_AT(FATAL, kFeatureExtractorSource, 101)
      << "Illegal value '" << value << "' for bool parameter '" << name << "'";
}

std::string GenericFeatureFunction::FeatureFunctionName() const {
  if (!descriptor_->name.empty()) return descriptor_->name;
  // Prefix p and a nameless descriptor f with argument 2 give "p.f(2)".
  std::string name = prefix_;
  if (!name.empty()) name += ".";
  return name + ToFml(*descriptor_);
}

void GenericFeatureExtractor::Parse(const std::string& source) {
  FmlParser().Parse(source, &descriptors_);
}

void GenericFeatureExtractor::AssignFeatureTypes() {
  CollectFeatureTypes(&feature_types_);
  std::vector<std::string> types_names;
  for (size_t i = 0; i < feature_types_.size(); ++i) {
    FeatureType* type = feature_types_[i];
    // EmbeddingNetwork multiplies this base by the embedding width to place the type within its
    // chunk: with 8 columns, base 2 starts 16 floats in. Reordering functions therefore moves
    // their inputs.
    type->set_base(static_cast<int64_t>(i));
    const int64_t domain_size = type->DomainSizeOf();
    CHECK_GE_AT(kFeatureExtractorSource, 35, domain_size, 0)
        << "Illegal domain size for feature " << type->name() << ": " << domain_size;
    types_names.push_back(type->name());
  }
  CHECK_EQ_AT(kFeatureExtractorSource, 41, feature_types_.size(), types_names.size());
}

}  // namespace mobile
}  // namespace nlp_moriq
