/*
 * Counts right answers per label and length bucket and lays the results out as a plain text
 * report. Score fills two flat tables indexed by label * kBuckets + bucket, and the accuracy
 * methods divide their sums. A negative accuracy means that there is nothing to measure; it is
 * left out of averages and printed as a dash. FormatReport reads names, answers and scopes in
 * parallel and needs at least one system, because the text counts come from the first.
 */
#include "tools/langid_train/heldout-report.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace langid_train {
namespace {

constexpr int kBuckets = 3;
const char* const kBucketNames[kBuckets] = {"10-20", "21-60", "61-200"};

std::string Percent(double value) {
  if (value < 0) return "     -";
  char text[16];
  std::snprintf(text, sizeof text, "%6.1f", 100.0 * value);
  return text;
}

}  // namespace

double HeldoutScores::Accuracy(int label, int bucket) const {
  int n = 0, right = 0;
  for (int b = 0; b < kBuckets; ++b) {
    // Pools the counts instead of averaging the buckets: 1 of 1 and 1 of 3 give 2 of 4, which is
    // 0.5.
    if (bucket >= 0 && b != bucket) continue;
    n += texts[label * kBuckets + b];
    right += correct[label * kBuckets + b];
  }
  // The -1 keeps a label without texts apart from one whose answers were all wrong, which gives 0.
  return n ? static_cast<double>(right) / n : -1.0;
}

// Each counted label weighs the same, however many texts it has: 1 of 1 and 50 of 100 average to
// 0.75, not 51 of 101.
double HeldoutScores::MacroAccuracy(int bucket) const {
  double sum = 0.0;
  int counted = 0;
  for (size_t l = 0; l < labels.size(); ++l) {
    if (!scope.empty() && !scope.count(labels[l])) continue;
    const double a = Accuracy(static_cast<int>(l), bucket);
    // Adding the -1 of a label without texts would pull the average down.
    if (a < 0) continue;
    sum += a;
    ++counted;
  }
  return counted ? sum / counted : 0.0;
}

HeldoutScores Score(const std::vector<std::string>& labels,
                    const std::vector<HeldoutText>& texts,
                    const std::vector<std::string>& answers, const std::set<std::string>& scope) {
  HeldoutScores s;
  s.labels = labels;
  // The scope does not limit the counting below; it takes effect in MacroAccuracy and in the
  // report's rows.
  s.scope = scope;
  s.texts.assign(labels.size() * kBuckets, 0);
  s.correct.assign(labels.size() * kBuckets, 0);
  for (size_t i = 0; i < texts.size() && i < answers.size(); ++i) {
    const HeldoutText& t = texts[i];
    // An empty answer is counted as a text too, so giving no answer lowers the accuracy.
    ++s.texts[t.label * kBuckets + t.bucket];
    s.correct[t.label * kBuckets + t.bucket] += answers[i] == labels[t.label];
  }
  return s;
}

// The list is built on the first call and kept, so the returned reference stays valid.
const std::vector<std::vector<std::string>>& ConfusableGroups() {
  static const std::vector<std::vector<std::string>> groups = {
      {"id", "ms"},
      {"da", "no"},
      {"hr", "bs", "sr"},
      {"es", "gl", "pt"},
      {"cs", "sk"},
      {"bg-Latn", "el-Latn", "hi-Latn", "ja-Latn", "ru-Latn", "zh-Latn", "ar-Latn"},
  };
  return groups;
}

std::string FormatReport(const std::vector<std::string>& labels,
                         const std::vector<HeldoutText>& texts,
                         const std::vector<std::string>& names,
                         const std::vector<std::vector<std::string>>& answers,
                         const std::vector<std::set<std::string>>& scopes) {
  std::vector<HeldoutScores> scores;
  for (size_t s = 0; s < names.size(); ++s) {
    scores.push_back(Score(labels, texts, answers[s], scopes[s]));
  }
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-8s %5s", "label", "texts");
  out += line;
  for (const std::string& name : names) {
    for (int b = 0; b < kBuckets; ++b) {
      // Cut to six characters to fit the column: "ours" and "10-20" make "our:10-20", shown as
      // "our:10".
      std::snprintf(line, sizeof line, " %6s", (name.substr(0, 3) + ":" + kBucketNames[b]).substr(0, 6).c_str());
      out += line;
    }
    std::snprintf(line, sizeof line, " %6s", (name.substr(0, 2) + ":all").c_str());
    out += line;
  }
  out += "\n";
  for (size_t l = 0; l < labels.size(); ++l) {
    int n = 0;
    // Every system is scored on the same texts, so the first one's counts serve for the whole row.
    for (int b = 0; b < kBuckets; ++b) n += scores[0].texts[l * kBuckets + b];
    std::snprintf(line, sizeof line, "%-8s %5d", labels[l].c_str(), n);
    out += line;
    for (const HeldoutScores& s : scores) {
      const bool in_scope = s.scope.empty() || s.scope.count(labels[l]);
      // One turn more than there are buckets: the last asks for bucket -1, the accuracy over all
      // of them.
      for (int b = 0; b <= kBuckets; ++b) {
        const int bucket = b == kBuckets ? -1 : b;
        // Outside its scope a system gets a dash, not a zero that would look like failure.
        out += " " + Percent(in_scope ? s.Accuracy(static_cast<int>(l), bucket) : -1.0);
      }
    }
    out += "\n";
  }
  out += "\nmacro top-1 accuracy (labels in each system's scope)\n";
  for (size_t s = 0; s < names.size(); ++s) {
    std::snprintf(line, sizeof line, "  %-24s 10-20 %s  21-60 %s  61-200 %s  all %s\n",
                  names[s].c_str(), Percent(scores[s].MacroAccuracy(0)).c_str(),
                  Percent(scores[s].MacroAccuracy(1)).c_str(),
                  Percent(scores[s].MacroAccuracy(2)).c_str(),
                  Percent(scores[s].MacroAccuracy(-1)).c_str());
    out += line;
    // The first system again, on the labels of each narrower system.
    if (s > 0 && !scopes[s].empty()) {
      // Averages over different label sets cannot be compared, so the first system is scored again
      // with the narrower scope.
      HeldoutScores same = Score(labels, texts, answers[0], scopes[s]);
      std::snprintf(line, sizeof line, "  %-24s 10-20 %s  21-60 %s  61-200 %s  all %s\n",
                    (names[0] + " on those labels").c_str(), Percent(same.MacroAccuracy(0)).c_str(),
                    Percent(same.MacroAccuracy(1)).c_str(), Percent(same.MacroAccuracy(2)).c_str(),
                    Percent(same.MacroAccuracy(-1)).c_str());
      out += line;
    }
  }

  out += "\nconfusable groups: answers given to each member's texts\n";
  std::map<std::string, int> index;
  for (size_t l = 0; l < labels.size(); ++l) index[labels[l]] = static_cast<int>(l);
  for (const auto& group : ConfusableGroups()) {
    for (size_t s = 0; s < names.size(); ++s) {
      out += "  " + names[s] + ":\n    truth \\ answer";
      for (const std::string& m : group) {
        std::snprintf(line, sizeof line, " %7s", m.c_str());
        out += line;
      }
      out += "   other    none\n";
      for (const std::string& truth : group) {
        const auto it = index.find(truth);
        // A group member that is not among the labels gets no row, though its column stays.
        if (it == index.end()) continue;
        // Two more slots than members: the first for answers outside the group, the second for no
        // answer.
        std::vector<int> counts(group.size() + 2, 0);
        for (size_t i = 0; i < texts.size(); ++i) {
          if (texts[i].label != it->second) continue;
          // Read by text index, so each system must supply one answer per text.
          const std::string& a = answers[s][i];
          const auto m = std::find(group.begin(), group.end(), a);
          // When nothing is found, m is the end and the distance equals the group's size, the slot
          // for other answers. In the group id, ms: "ms" counts in 1, "fr" in 2 and an empty
          // answer in 3.
          ++counts[a.empty() ? group.size() + 1 : m - group.begin()];
        }
        std::snprintf(line, sizeof line, "    %-14s", truth.c_str());
        out += line;
        for (int c : counts) {
          std::snprintf(line, sizeof line, " %7d", c);
          out += line;
        }
        out += "\n";
      }
    }
  }
  return out;
}

}  // namespace langid_train
