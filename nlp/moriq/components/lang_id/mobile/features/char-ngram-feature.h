// "continuous-bag-of-ngrams": the bag of hashed character n-grams of a text.
//
// Every window of n consecutive characters of every token is hashed
// (MurmurHash2, seed 0xBEEF) into one of id_dim buckets; each bucket hit
// becomes one continuous item, in order of first hit, whose weight is its
// share of all n-grams of the text. Parameters: include_terminators (must be
// true), include_spaces and use_equal_weight (must be false), id_dim
// (default 10000) and size (n, default 3), both at least 1; other values
// are fatal.
//
// The counters are working storage inside the object, left clean by every
// call: calls on one object must not overlap.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_CHAR_NGRAM_FEATURE_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_CHAR_NGRAM_FEATURE_H_

#include <cstdint>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/light-sentence-features.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class ContinuousBagOfNgramsFunction : public LightSentenceFeature {
 public:
  void Setup(const ParameterContext& context) override;
  void Init(const ParameterContext& context) override;
  void Evaluate(const LightSentence& sentence, FeatureItems* items) override;

 private:
  // Counts the n-grams of sentence into counts_ and non_zero_count_indices_;
  // returns their total.
  int ComputeNgramCounts(const LightSentence& sentence);

  std::vector<int32_t> counts_;
  std::vector<int32_t> non_zero_count_indices_;
  int32_t ngram_id_dimension_ = 0;
  int32_t ngram_size_ = 0;
};

// Registers ContinuousBagOfNgramsFunction as "continuous-bag-of-ngrams"; run
// once at library load. Returns false, logging ERROR lines, when the name is
// already taken.
bool RegisterContinuousBagOfNgramsFunction();

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_FEATURES_CHAR_NGRAM_FEATURE_H_
