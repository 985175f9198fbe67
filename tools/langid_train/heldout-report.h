// Accuracy tables over the held-out texts: per label and length bucket,
// macro averages, and the confusion inside the groups of languages that are
// easily taken for one another. Shared by the trainer's evaluation, the CI
// fixture test and the benchmark.
#ifndef TOOLS_LANGID_TRAIN_HELDOUT_REPORT_H_
#define TOOLS_LANGID_TRAIN_HELDOUT_REPORT_H_

#include <set>
#include <string>
#include <vector>

#include "tools/langid_train/corpus.h"

namespace langid_train {

// Accuracy of one system's answers (a code, or "" for no answer), one per
// held-out text, over the labels in scope (all labels when scope is empty).
struct HeldoutScores {
  std::vector<std::string> labels;
  std::vector<int> texts;    // per label × 3 buckets
  std::vector<int> correct;  // per label × 3 buckets
  std::set<std::string> scope;

  // Macro top-1 accuracy over labels in scope that have texts in bucket
  // (-1: all buckets). 0 when there is none.
  double MacroAccuracy(int bucket) const;
  // Accuracy of one label in bucket (-1: all); negative when it has no text.
  double Accuracy(int label, int bucket) const;
};

HeldoutScores Score(const std::vector<std::string>& labels,
                    const std::vector<HeldoutText>& texts,
                    const std::vector<std::string>& answers, const std::set<std::string>& scope);

// The groups whose confusion the report lists.
const std::vector<std::vector<std::string>>& ConfusableGroups();

// A text report: per label a row of accuracies per bucket and overall for
// each system (names[i] answered answers[i]), the macro rows, then per
// confusable group the answers given to each member's texts.
std::string FormatReport(const std::vector<std::string>& labels,
                         const std::vector<HeldoutText>& texts,
                         const std::vector<std::string>& names,
                         const std::vector<std::vector<std::string>>& answers,
                         const std::vector<std::set<std::string>>& scopes);

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_HELDOUT_REPORT_H_
