// Skip-gram features of a token sequence.
//
// A skip-gram is one to max_n tokens taken in order, each one 1 to
// max_gap + 1 positions after the one before. Its feature text is the tokens
// joined with one blank; its value is its token count, so longer grams weigh
// more in the score.
#ifndef LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SKIP_GRAMS_H_
#define LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SKIP_GRAMS_H_

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/seeded_string_hash.h"

namespace halvern::zentrope::classifier {

// Feature text -> value, walked in byte-wise order of the texts.
using FeatureMap = std::map<std::string, int>;

// Gram texts that become no feature.
using ExcludedGrams = std::unordered_set<std::string, base::StringHasher>;

// Sets features[text] = token count for every skip-gram of tokens whose text
// is not in excluded. Entries already in features with other texts are left
// unchanged. Empty tokens are tokens like any other. Nothing is added when
// tokens is empty or max_n < 1.
void ExtractSkipGrams(const std::vector<std::string>& tokens, const ExcludedGrams& excluded,
                      int max_n, int max_gap, FeatureMap* features);

}  // namespace halvern::zentrope::classifier

#endif  // LEARNING_HALVERN_ZENTROPE_CLASSIFIER_SKIP_GRAMS_H_
