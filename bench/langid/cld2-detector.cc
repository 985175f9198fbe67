/*
 * Translates CLD2's language codes into the benchmark's labels so that its answers can be compared
 * directly. Both functions go through the same alias step, so a label reported as answerable is
 * spelled as an answer would be.
 */
#include "bench/langid/cld2-detector.h"

#include <cld2/public/compact_lang_det.h>

#include <map>

namespace langid_bench {
namespace {

// CLD2 codes that name one of our labels differently.
std::string LabelOfCode(const std::string& code) {
  static const std::map<std::string, std::string> aliases = {
      {"zh-Hant", "zh"}, {"tl", "fil"}, {"jw", "jv"}, {"nb", "no"}, {"he", "iw"}};
  const auto it = aliases.find(code);
  return it == aliases.end() ? code : it->second;
}

}  // namespace

std::string Cld2Answer(const std::string& text, const std::set<std::string>& labels) {
  bool reliable = false;
  // The true marks the input as plain text, not HTML. The reliable flag is not consulted, so an
  // unreliable guess still counts.
  const CLD2::Language language =
      CLD2::DetectLanguage(text.data(), static_cast<int>(text.size()), true, &reliable);
  const std::string label = LabelOfCode(CLD2::LanguageCode(language));
  return labels.count(label) ? label : "";
}

std::set<std::string> Cld2Labels(const std::vector<std::string>& labels) {
  const std::set<std::string> ours(labels.begin(), labels.end());
  std::set<std::string> known;
  for (int i = 0; i < CLD2::NUM_LANGUAGES; ++i) {
    const std::string label = LabelOfCode(CLD2::LanguageCode(static_cast<CLD2::Language>(i)));
    if (ours.count(label)) known.insert(label);
  }
  return known;
}

}  // namespace langid_bench
