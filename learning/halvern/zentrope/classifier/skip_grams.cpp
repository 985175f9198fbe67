#include "learning/halvern/zentrope/classifier/skip_grams.h"

#include <cstddef>
#include <utility>

namespace halvern::zentrope::classifier {
namespace {

// Token positions of one gram, increasing.
using Gram = std::vector<int>;

std::string GramText(const std::vector<std::string>& tokens, const Gram& gram) {
  std::string text = tokens[gram[0]];
  for (size_t r = 1; r < gram.size(); ++r) {
    text += ' ';
    text += tokens[gram[r]];
  }
  return text;
}

}  // namespace

void ExtractSkipGrams(const std::vector<std::string>& tokens, const ExcludedGrams& excluded,
                      int max_n, int max_gap, FeatureMap* features) {
  if (max_n < 1) return;
  const int token_count = static_cast<int>(tokens.size());

  // grams_by_start[i] holds the grams starting at i, shorter ones first.
  std::vector<std::vector<Gram>> grams_by_start(token_count);
  for (int i = 0; i < token_count; ++i) grams_by_start[i].push_back({i});

  for (int n = 2; n <= max_n; ++n) {
    for (std::vector<Gram>& grams : grams_by_start) {
      // The grams of length n - 1 are the last ones of the list; grams
      // appended in this pass lie behind the starting point and are not
      // revisited.
      for (size_t j = grams.size(); j-- > 0;) {
        if (grams[j].size() < static_cast<size_t>(n - 1)) break;
        const int last = grams[j].back();
        for (int k = 0; k <= max_gap; ++k) {
          const int next = last + 1 + k;
          if (next >= token_count) break;
          Gram extended = grams[j];  // copy: push_back below may reallocate
          extended.push_back(next);
          grams.push_back(std::move(extended));
        }
      }
    }
  }

  for (const std::vector<Gram>& grams : grams_by_start) {
    for (const Gram& gram : grams) {
      std::string text = GramText(tokens, gram);
      if (excluded.contains(text)) continue;
      (*features)[std::move(text)] = static_cast<int>(gram.size());
    }
  }
}

}  // namespace halvern::zentrope::classifier
