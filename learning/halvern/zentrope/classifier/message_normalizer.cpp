#include "learning/halvern/zentrope/classifier/message_normalizer.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "re2/re2.h"

namespace halvern::zentrope::classifier {
namespace {

// Contractions spelled out, each rule applied to the whole text before the
// next one.
class ContractionRules {
 public:
  explicit ContractionRules(const std::vector<std::pair<const char*, const char*>>& rules) {
    for (const auto& [pattern, rewrite] : rules) {
      rules_.push_back({std::make_unique<RE2>(pattern), rewrite});
    }
  }

  void Apply(std::string* text) const {
    for (const Rule& rule : rules_) RE2::GlobalReplace(text, *rule.pattern, rule.rewrite);
  }

 private:
  struct Rule {
    std::unique_ptr<RE2> pattern;
    std::string rewrite;
  };
  std::vector<Rule> rules_;
};

// Function-local statics: compiled once, under the compiler's thread-safe
// initialisation, and destroyed when the library is unloaded.
const RE2& SentencePunctuation() {
  static const RE2 pattern(R"([.!?*()])");
  return pattern;
}

// A blank before a contraction ending, followed by a separator.
const RE2& DetachedEndingInside() {
  static const RE2 pattern(R"(\s('t|'nt|n't|'d|'ll|'s|'m|'ve|'re)([\s,;:/]))");
  return pattern;
}

// A blank before a contraction ending at the very end of the text.
const RE2& DetachedEndingAtEnd() {
  static const RE2 pattern(R"(\s('t|'nt|n't|'d|'ll|'s|'m|'ve|'re)$)");
  return pattern;
}

const RE2& TrailingSeparators() {
  static const RE2 pattern(R"([\s,:;\-&'"]+$)");
  return pattern;
}

const RE2& LeadingSeparators() {
  static const RE2 pattern(R"(^[\s,:;\-&'"]+)");
  return pattern;
}

const ContractionRules& Contractions() {
  static const ContractionRules rules({
      {R"(([^\s]+)n't)", R"(\1 not)"},
      {R"(([^\s]+)'nt)", R"(\1 not)"},
      {R"(([^\s]+)'ll)", R"(\1 will)"},
      {R"(([^\s]+)'re)", R"(\1 are)"},
      {R"(([^\s]+)'ve)", R"(\1 have)"},
      {R"(i'm)", R"(i am)"},
  });
  return rules;
}

}  // namespace

std::string NormalizeMessage(std::string_view text) {
  std::string result(text);
  absl::AsciiStrToLower(&result);
  RE2::GlobalReplace(&result, SentencePunctuation(), "");
  RE2::GlobalReplace(&result, DetachedEndingInside(), R"(\1\2)");
  RE2::GlobalReplace(&result, DetachedEndingAtEnd(), R"(\1)");
  Contractions().Apply(&result);
  RE2::GlobalReplace(&result, TrailingSeparators(), "");
  RE2::GlobalReplace(&result, LeadingSeparators(), "");
  return std::string(absl::StripAsciiWhitespace(result));
}

}  // namespace halvern::zentrope::classifier
