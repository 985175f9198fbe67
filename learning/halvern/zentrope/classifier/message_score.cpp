/*
 * Turns a message into features and averages their weights. MessageFeatures normalises and splits
 * the text and fills a sorted map; ScoreMessage walks that map once and looks each key up in the
 * model.
 */
#include "learning/halvern/zentrope/classifier/message_score.h"

#include <vector>

#include "absl/strings/str_split.h"
#include "learning/halvern/zentrope/classifier/message_normalizer.h"
#include "re2/re2.h"

namespace halvern::zentrope::classifier {
namespace {

constexpr int kMaxGramTokens = 3;
constexpr int kMaxGramGap = 2;

// Compiled once per process, under thread-safe static initialisation.
const RE2& NonWordRun() {
  static const RE2 pattern(R"(([^\p{L}\s\p{N}]+))");
  return pattern;
}

}  // namespace

FeatureMap MessageFeatures(std::string_view message) {
  std::string text = NormalizeMessage(message);
  RE2::GlobalReplace(&text, NonWordRun(), " ");
  const std::vector<std::string> tokens = absl::StrSplit(text, ' ');

  FeatureMap features;
  ExtractSkipGrams(tokens, ExcludedGrams(), kMaxGramTokens, kMaxGramGap, &features);
  // A text of four or more tokens is no gram, so it enters here with value 1. The tokens are
  // copies, so moving text leaves them intact.
  features.emplace(std::move(text), 1);  // keeps the value of an equal gram
  return features;
}

double ScoreMessage(const FeatureWeights& weights, std::string_view message) {
  double weighted_sum = 0.0;
  double value_sum = 0.0;
  // The map's sorted order fixes the order of the additions, so equal features round to the same
  // sum.
  for (const auto& [text, value] : MessageFeatures(message)) {
    const auto known = weights.find(text);
    const double weight = known == weights.end() ? kUnknownFeatureWeight : known->second;
    weighted_sum += weight * value;
    value_sum += value;
  }
  return value_sum > 0 ? weighted_sum / value_sum : weighted_sum;
}

}  // namespace halvern::zentrope::classifier
