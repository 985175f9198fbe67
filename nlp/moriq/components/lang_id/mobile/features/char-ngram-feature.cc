/*
 * Turns tokens into weighted hash buckets of character n-grams. Setup checks the parameters and
 * sizes the counters, Init derives the feature type from the bucket count, and Evaluate lets
 * ComputeNgramCounts fill the counters before it emits and resets the buckets that were hit. Setup
 * has to come first, because the later steps depend on the sizes it stores.
 */
#include "nlp/moriq/components/lang_id/mobile/features/char-ngram-feature.h"

#include <algorithm>
#include <string>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/murmur-hash2.h"
#include "nlp/moriq/components/common/mobile/utf8.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

constexpr char kCharNgramFeatureSource[] =
    "nlp/moriq/components/lang_id/mobile/features/char-ngram-feature.cc";
constexpr char kCharNgramFeatureHeader[] =
    "nlp/moriq/components/lang_id/mobile/features/char-ngram-feature.h";

constexpr uint32_t kNgramHashSeed = 0xBEEF;

// Start of the character after the one at position, never past size (a
// truncated sequence at the end of a token ends with the token).
size_t NextCharStart(const std::string& token, size_t position) {
  return std::min(position + Utf8CharLength(token[position]), token.size());
}

// Initialising this constant performs the registration; its value is not read, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = RegisterContinuousBagOfNgramsFunction();

}  // namespace

bool RegisterContinuousBagOfNgramsFunction() {
  return RegisterComponent<LightSentenceFeature, ContinuousBagOfNgramsFunction>(
      "continuous-bag-of-ngrams", kCharNgramFeatureHeader, 64);
}

void ContinuousBagOfNgramsFunction::Setup(const ParameterContext&) {
  // The fallback of false fails the check below, so the parameter has to be given explicitly as
  // true.
  const bool include_terminators = BoolParameter("include_terminators", false);
  CHECK_AT(kCharNgramFeatureSource, 34, include_terminators)
      << "Currently, we support only include_terminators=true";
  const bool include_spaces = BoolParameter("include_spaces", false);
  CHECK_AT(kCharNgramFeatureSource, 38, !include_spaces)
      << "Currently, we support only include_spaces=false";
  const bool use_equal_ngram_weight = BoolParameter("use_equal_weight", false);
  CHECK_AT(kCharNgramFeatureSource, 42, !use_equal_ngram_weight)
      << "Currently, we support only use_equal_weight=false";
  ngram_id_dimension_ = IntParameter("id_dim", 10000);
  ngram_size_ = IntParameter("size", 3);
  // Both checks come before the sizes are used: a negative id_dim would turn into a huge vector
  // size, and zero would make hash % buckets divide by zero.
  CHECK_GE(ngram_id_dimension_, 1) << "id_dim must be at least 1";
  CHECK_GE(ngram_size_, 1) << "size must be at least 1";
  counts_.assign(ngram_id_dimension_, 0);
}

void ContinuousBagOfNgramsFunction::Init(const ParameterContext&) {
  set_feature_type(new NumericFeatureType(FeatureFunctionName(), ngram_id_dimension_));
}

int ContinuousBagOfNgramsFunction::ComputeNgramCounts(const LightSentence& sentence) {
  CHECK_EQ_AT(kCharNgramFeatureSource, 57, counts_.size(), ngram_id_dimension_);
  // Leftover indices would mean counts from an earlier text, which would distort the weights of
  // this one.
  CHECK_EQ_AT(kCharNgramFeatureSource, 58, non_zero_count_indices_.size(), 0);
  const uint32_t buckets = static_cast<uint32_t>(ngram_id_dimension_);
  int total = 0;
  for (const std::string& token : sentence) {
    // The window is [start, end): ngram_size_ characters.
    size_t start = 0;
    size_t end = 0;
    int chars = 0;
    // Grows the first window: for "^hi$" and size 3 it covers "^hi" and end is 3.
    while (chars < ngram_size_ && end < token.size()) {
      end = NextCharStart(token, end);
      ++chars;
    }
    // A token with fewer characters than the window adds nothing, such as "^a$" with size 4.
    if (chars < ngram_size_) continue;
    for (;;) {
      const uint32_t hash = MurmurHash2(token.data() + start, end - start, kNgramHashSeed);
      const uint32_t bucket = hash % buckets;
      // The bucket is listed only while its count is still 0, so Evaluate emits it once however
      // often it is hit.
      if (counts_[bucket] == 0) non_zero_count_indices_.push_back(static_cast<int32_t>(bucket));
      ++counts_[bucket];
      ++total;
      // Tested after counting, so the window that touches the end of the token is included: "^hi$"
      // with size 3 yields "^hi" and "hi$".
      if (end >= token.size()) break;
      // Both edges advance by one character, not one byte, so the window keeps ngram_size_
      // characters when their byte lengths differ.
      start = NextCharStart(token, start);
      end = NextCharStart(token, end);
    }
  }
  return total;
}

void ContinuousBagOfNgramsFunction::Evaluate(const LightSentence& sentence, FeatureItems* items) {
  const int total = ComputeNgramCounts(sentence);
  for (const int32_t bucket : non_zero_count_indices_) {
    // A listed bucket has a count of at least 1, so total is not zero here. Counts of 2 and 1 give
    // weights 2/3 and 1/3.
    const float weight = static_cast<float>(counts_[bucket]) / static_cast<float>(total);
    items->Add(feature_type(), ContinuousFeatureValue(static_cast<uint32_t>(bucket), weight));
    // Resetting just the listed buckets leaves counts_ all zero without sweeping the whole id_dim
    // range.
    counts_[bucket] = 0;
  }
  non_zero_count_indices_.clear();
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
