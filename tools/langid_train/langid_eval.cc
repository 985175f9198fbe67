// Ranks held-out texts with a model container through the identifier core
// and prints the accuracy report (top-1 answer, no threshold).
//
//   langid_eval MODEL HELDOUT_TSV [LABEL]
//
// With LABEL, also prints each of that label's texts that got another
// answer, with the answer.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/lang-id.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "tools/langid_train/corpus.h"
#include "tools/langid_train/heldout-report.h"
#include "tools/langid_train/model-config.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: langid_eval MODEL HELDOUT_TSV [LABEL]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> labels = langid_train::BuiltinModelConfig().labels;
  std::vector<langid_train::HeldoutText> texts;
  std::string error;
  if (bytes.empty() || !langid_train::ReadHeldout(argv[2], labels, &texts, &error)) {
    std::fprintf(stderr, "langid_eval: %s\n", bytes.empty() ? "cannot read the model" : error.c_str());
    return 1;
  }
  nlp_moriq::mobile::lang_id::LangId id(
      std::make_unique<nlp_moriq::mobile::lang_id::ModelProviderFromFlatbuffer>(bytes.data(),
                                                                               bytes.size()));
  std::vector<std::string> answers;
  std::vector<nlp_moriq::mobile::lang_id::LanguageResult> results;
  for (const langid_train::HeldoutText& t : texts) {
    id.RankLanguages(t.text.data(), t.text.size(), &results);
    answers.push_back(results.empty() || results[0].first == "und" ? "" : results[0].first);
  }
  for (size_t i = 0; argc == 4 && i < texts.size(); ++i) {
    if (labels[texts[i].label] == argv[3] && answers[i] != argv[3]) {
      std::printf("%s\t%s\n", answers[i].c_str(), texts[i].text.c_str());
    }
  }
  std::fputs(langid_train::FormatReport(labels, texts, {"ours"}, {answers}, {{}}).c_str(), stdout);
  return 0;
}
