// Arbitrary bytes as a model container: GetModel and the provider over it
// must refuse or read them without touching memory outside the buffer.
#include <cstddef>
#include <cstdint>

#include "nlp/moriq/components/lang_id/mobile/fuzz/aligned-input.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"

using nlp_moriq::mobile::lang_id::AlignedInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const AlignedInput input(data, size);
  const auto* model = nlp_moriq::mobile::lang_id::GetModel(input.data(), input.size());
  if (model != nullptr) {
    nlp_moriq::mobile::ParameterContext context;
    nlp_moriq::mobile::lang_id::CopyModelParameters(model, &context);
    const auto bytes = nlp_moriq::mobile::lang_id::ModelInputBytes(
        nlp_moriq::mobile::lang_id::GetInputByName(model, "language-identifier-network"));
    static_cast<void>(bytes);
  }
  const nlp_moriq::mobile::lang_id::ModelProviderFromFlatbuffer provider(input.data(),
                                                                         input.size());
  static_cast<void>(provider.GetLanguageList());
  return 0;
}
