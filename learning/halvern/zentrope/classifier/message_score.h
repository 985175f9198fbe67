// Score of one message under a model's feature weights.
//
// The message is normalised, every run of characters that are neither
// letters, numbers nor whitespace becomes one blank, the text is cut at
// blanks (empty pieces kept), and its features are the skip-grams of up to
// three tokens with gaps of up to two, plus the whole text. The score is the
// average of the features' weights, each feature counted by its value, with
// kUnknownFeatureWeight for features the model does not know.
#ifndef LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_SCORE_H_
#define LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_SCORE_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "learning/halvern/zentrope/classifier/skip_grams.h"

namespace halvern::zentrope::classifier {

// Feature text -> weight. Only looked up.
using FeatureWeights = std::unordered_map<std::string, double>;

inline constexpr double kUnknownFeatureWeight = 0.5;

// Returns the features of message (never empty: the whole text is one).
FeatureMap MessageFeatures(std::string_view message);

// Returns the value-weighted average weight of the features of message.
// NaN when a weight involved is NaN.
double ScoreMessage(const FeatureWeights& weights, std::string_view message);

// Returns true when score reaches threshold; false whenever either is NaN.
inline bool ReachesThreshold(double score, double threshold) { return score >= threshold; }

}  // namespace halvern::zentrope::classifier

#endif  // LEARNING_HALVERN_ZENTROPE_CLASSIFIER_MESSAGE_SCORE_H_
