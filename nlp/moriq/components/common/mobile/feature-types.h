// Feature types: the named value domains of feature functions.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_

#include <cstdint>
#include <string>
#include <utility>

namespace nlp_moriq {
namespace mobile {

class FeatureType {
 public:
  // A type is continuous when its name contains "continuous": its values
  // then carry a weight (see feature-items.h).
  explicit FeatureType(std::string name)
      : name_(std::move(name)), is_continuous_(name_.find("continuous") != std::string::npos) {}
  virtual ~FeatureType() = default;
  FeatureType(const FeatureType&) = delete;
  FeatureType& operator=(const FeatureType&) = delete;

  // Returns a readable text of value.
  virtual std::string ValueText(int64_t value) const = 0;

  // Returns the number of distinct values (negative for a broken type).
  virtual int64_t DomainSizeOf() const = 0;

  const std::string& name() const { return name_; }
  bool is_continuous() const { return is_continuous_; }

  // Position of the type among its extractor's types.
  int64_t base() const { return base_; }
  void set_base(int64_t base) { base_ = base; }

 private:
  std::string name_;
  int64_t base_ = 0;
  bool is_continuous_;
};

// Values 0 .. domain size - 1.
class NumericFeatureType : public FeatureType {
 public:
  NumericFeatureType(std::string name, int64_t domain_size)
      : FeatureType(std::move(name)), domain_size_(domain_size) {}

  // The value in decimal, or the empty string for a negative value.
  std::string ValueText(int64_t value) const override {
    return value < 0 ? std::string() : std::to_string(value);
  }
  int64_t DomainSizeOf() const override { return domain_size_; }

 private:
  int64_t domain_size_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_TYPES_H_
