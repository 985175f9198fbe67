// What the language identifier is built from: the model's parameters, its
// network parameters and its list of language codes.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_H_

#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params.h"
#include "nlp/moriq/components/common/mobile/parameter-context.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class ModelProvider {
 public:
  ModelProvider() = default;
  ModelProvider(const ModelProvider&) = delete;
  ModelProvider& operator=(const ModelProvider&) = delete;
  virtual ~ModelProvider() = default;

  // Every model parameter by name; owned by the provider.
  virtual const ParameterContext& GetParameterContext() const = 0;

  // The network parameters, owned by the provider; null when absent.
  virtual const EmbeddingNetworkParams* GetNetworkParams() const = 0;

  // A copy of the language codes, softmax label i naming code i.
  virtual std::vector<std::string> GetLanguageList() const = 0;

  // Whether the provider was fully set up; decided at construction.
  bool is_valid() const { return valid_; }

 protected:
  void set_valid() { valid_ = true; }

 private:
  bool valid_ = false;
};

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_PROVIDER_H_
