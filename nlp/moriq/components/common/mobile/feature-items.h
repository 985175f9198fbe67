// One feature vector: the (feature type, value) items that feature functions
// produce for one input. For a continuous type the 64-bit value packs the
// feature id in its low 32 bits and the bit pattern of a single-precision
// weight in its high 32 bits.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_ITEMS_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_ITEMS_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-types.h"

namespace nlp_moriq {
namespace mobile {

// Returns the value of a continuous item: id in the low 32 bits, the bits of
// weight in the high 32 bits.
inline int64_t ContinuousFeatureValue(uint32_t id, float weight) {
  uint32_t weight_bits;
  std::memcpy(&weight_bits, &weight, sizeof weight_bits);
  return static_cast<int64_t>((static_cast<uint64_t>(weight_bits) << 32) | id);
}

inline uint32_t ContinuousFeatureId(int64_t value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

inline float ContinuousFeatureWeight(int64_t value) {
  const uint32_t weight_bits = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
  float weight;
  std::memcpy(&weight, &weight_bits, sizeof weight);
  return weight;
}

class FeatureItems {
 public:
  struct Item {
    const FeatureType* type;  // owned by the feature function
    int64_t value;
  };

  void Add(const FeatureType* type, int64_t value) { items_.push_back({type, value}); }
  void Clear() { items_.clear(); }
  void Reserve(size_t n) { items_.reserve(n); }

  size_t size() const { return items_.size(); }
  const Item& operator[](size_t i) const { return items_[i]; }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<Item> items_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FEATURE_ITEMS_H_
