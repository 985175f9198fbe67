/*
 * Reads a model container into the parts that LangIdCore asks for. The constructor does all the
 * work: it verifies the model, copies its parameters, splits the language list out of them and
 * then opens the network, stopping at the first failure.
 */
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"

#include <string_view>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/lite-strings.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

// Reported source of this file's messages.
constexpr char kSource[] = "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.cc";

}  // namespace

ModelProviderFromFlatbuffer::ModelProviderFromFlatbuffer(const char* bytes, size_t num_bytes) {
  Initialize(bytes, num_bytes);
}

void ModelProviderFromFlatbuffer::Initialize(const char* bytes, size_t num_bytes) {
  model_ = GetModel(bytes, num_bytes);
  if (model_ == nullptr) {
    LOG_AT(ERROR, kSource, 27) << "Unable to initialize ModelProviderFromFlatbuffer";
    return;
  }
  if (!CopyModelParameters(model_, &context_)) return;
  const std::string languages = context_.Get("supported_languages", "");
  for (std::string_view code : SplitOnChar(languages.data(), languages.size(), ',')) {
    languages_.emplace_back(code);
  }
  if (languages_.empty()) {
    LOG_AT(ERROR, kSource, 43) << "Unable to find list of supported_languages";
    return;
  }
  // Kept last, so a provider is valid only when parameters, languages and network parameters are
  // all in place.
  if (InitNetworkParams()) set_valid();
}

bool ModelProviderFromFlatbuffer::InitNetworkParams() {
  // A missing input passes as null through ModelInputBytes, which answers {null, 0}, so the test
  // below covers an absent input, absent data and empty data.
  const InputBytes input = ModelInputBytes(GetInputByName(model_, kNetworkInputName));
  if (input.data == nullptr || input.size == 0) {
    LOG_AT(ERROR, kSource, 62) << "Unable to get bytes for model input " << kNetworkInputName;
    return false;
  }
  auto params = std::make_unique<EmbeddingNetworkParamsFromFlatbuffer>(input.data, input.size);
  if (!params->valid()) {
    LOG_AT(ERROR, kSource, 68) << "EmbeddingNetworkParamsFromFlatbuffer not valid";
    return false;
  }
  // Stored only after the validity test, so GetNetworkParams stays null on failure.
  network_params_ = std::move(params);
  return true;
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
