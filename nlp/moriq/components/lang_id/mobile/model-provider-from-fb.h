// A model provider over an "SM00" model container (model-utils.h), whose input
// "language-identifier-network" holds the "NS00" network.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_FROM_FB_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_FROM_FB_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider.h"
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// The name of the model input that holds the network.
inline constexpr char kNetworkInputName[] = "language-identifier-network";

class ModelProviderFromFlatbuffer : public ModelProvider {
 public:
  // Reads the model in bytes[0, num_bytes), which are borrowed and must
  // outlive the provider. On any problem logs ERROR lines and stays invalid,
  // keeping what it had read so far.
  ModelProviderFromFlatbuffer(const char* bytes, size_t num_bytes);

  const ParameterContext& GetParameterContext() const override { return context_; }
  const EmbeddingNetworkParams* GetNetworkParams() const override {
    return network_params_.get();
  }
  std::vector<std::string> GetLanguageList() const override { return languages_; }

 private:
  void Initialize(const char* bytes, size_t num_bytes);
  bool InitNetworkParams();

  const fbs::Model* model_ = nullptr;  // into the borrowed bytes
  ParameterContext context_;
  std::vector<std::string> languages_;
  std::unique_ptr<EmbeddingNetworkParamsFromFlatbuffer> network_params_;
};

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_FROM_FB_H_
