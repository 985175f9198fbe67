// Inference of an embedding network: the feature vectors of one input become
// the logits of the network's softmax layer.
//
// The embedding rows of every feature, scaled by the feature's weight, are
// summed into one concatenated input vector (quantised rows are dequantised
// while they are added), which then runs through the fully connected layers.
// Layers after the first skip inputs that are not positive: that skip is the
// network's ReLU.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_

#include <cstdint>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params.h"
#include "nlp/moriq/components/common/mobile/feature-items.h"

namespace nlp_moriq {
namespace mobile {

class EmbeddingNetwork {
 public:
  // Caches the matrix views of model, which is borrowed and must outlive the
  // network. Fatal when model is invalid, has no softmax layer, a bias that is
  // not one float column, or an embedding of unknown type.
  explicit EmbeddingNetwork(const EmbeddingNetworkParams* model);
  virtual ~EmbeddingNetwork() = default;
  EmbeddingNetwork(const EmbeddingNetwork&) = delete;
  EmbeddingNetwork& operator=(const EmbeddingNetwork&) = delete;

  // Replaces *output with one logit per softmax output. features holds one
  // vector per input chunk, in chunk order (at most one per chunk). Fatal
  // when a feature falls outside its matrix or its place in the input.
  void ComputeLogits(const std::vector<FeatureItems>& features, std::vector<float>* output) const;

  // Replaces *concat with the concatenated input vector of features. Fatal
  // as ComputeLogits.
  void GatherEmbeddings(const std::vector<FeatureItems>& features,
                        std::vector<float>* concat) const;

  // Replaces *output with the result of every layer on the concatenated
  // input of features. Fatal as ComputeLogits, and for weights that are
  // neither float nor bfloat16.
  void RunLayers(const std::vector<FeatureItems>& features, std::vector<float>* output) const;

 private:
  using Matrix = EmbeddingNetworkParams::Matrix;

  const EmbeddingNetworkParams* model_;
  std::vector<Matrix> embedding_matrices_;
  std::vector<int> embedding_row_bytes_;
  std::vector<int> concat_offsets_;
  int concat_size_ = 0;
  std::vector<Matrix> layer_weights_;  // hidden layers first, softmax last
  std::vector<Matrix> layer_biases_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_H_
