// Arbitrary text into the ranking of an identifier over a small valid model:
// every text must rank every language, with probabilities summing to 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/lang-id.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/fuzz/aligned-input.h"
#include "nlp/moriq/components/lang_id/mobile/fuzz/fuzz-model.h"

using nlp_moriq::mobile::lang_id::AlignedInput;
using nlp_moriq::mobile::lang_id::LangId;
using nlp_moriq::mobile::lang_id::LanguageResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the whole run. AlignedInput copies the bytes, so the
  // local string may go away, while the provider is handed a pointer into this buffer, which must
  // therefore outlive kId.
  static const AlignedInput* const kModel = [] {
    const std::string bytes = nlp_moriq::mobile::lang_id::FuzzModel();
    return new AlignedInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }();
  static LangId* const kId =
      new LangId(std::make_unique<nlp_moriq::mobile::lang_id::ModelProviderFromFlatbuffer>(
          kModel->data(), kModel->size()));
  // Aborting is how a broken expectation reaches the fuzzer, which records the input as a crash.
  if (!kId->is_valid()) std::abort();
  std::vector<LanguageResult> results;
  kId->RankLanguages(reinterpret_cast<const char*>(data), size, &results);
  double sum = 0;
  for (const LanguageResult& result : results) sum += result.second;
  // Holds for empty input as well: size 0 must still give 110 results. The tolerance leaves room
  // for rounding in the probabilities.
  if (results.size() != nlp_moriq::mobile::lang_id::kFuzzModelLanguages ||
      std::fabs(sum - 1.0) > 1e-5) {
    std::abort();
  }
  return 0;
}
