// Embedding network parameters read from a FlatBuffers buffer with the
// identifier "NS00" (schema in embedding-network.fbs).
//
// Construction verifies the buffer and checks every matrix and the geometry
// of every layer once; problems are ERROR log lines and leave valid() false.
// The readers never fail hard: a missing table, vector or index logs an ERROR
// line and answers 0, NONE or null.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_FLATBUFFER_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_FLATBUFFER_H_

#include <cstddef>
#include <cstdint>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/embedding-network-params.h"

namespace nlp_moriq {
namespace mobile {

namespace fbs {
struct EmbeddingNetwork;
struct InputChunk;
struct Matrix;
struct NetworkLayer;
}  // namespace fbs

// Reported source of the messages of this header.
inline constexpr char kEmbeddingNetworkParamsFromFlatbufferHeader[] =
    "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h";

class EmbeddingNetworkParamsFromFlatbuffer : public EmbeddingNetworkParams {
 public:
  // Reads the network in bytes[0, num_bytes). bytes are borrowed and must
  // outlive the object; the matrices point into them. On any problem logs
  // ERROR lines and the object stays invalid (its readers still answer, with
  // 0, NONE or null where data is missing).
  EmbeddingNetworkParamsFromFlatbuffer(const char* bytes, size_t num_bytes);

  bool valid() const override { return valid_; }

  // The network keeps no settings: logs ERROR "Not supported", returns false
  // and leaves context unchanged.
  bool UpdateParameterContext(ParameterContext* /*context*/) const override {
    LOG_AT(ERROR, kEmbeddingNetworkParamsFromFlatbufferHeader, 38) << "Not supported";
    return false;
  }

  int embedding_chunk_count() const override;
  int embedding_rows(int i) const override;
  int embedding_cols(int i) const override;
  const void* embedding_weights(int i) const override;
  QuantizationType embedding_quant_type(int i) const override;
  const uint16_t* embedding_scales(int i) const override;

  int hidden_size() const override;
  int hidden_rows(int i) const override;
  int hidden_cols(int i) const override;
  QuantizationType hidden_quant_type(int i) const override;
  const void* hidden_weights(int i) const override;
  int hidden_bias_size() const override;
  int hidden_bias_rows(int i) const override;
  int hidden_bias_cols(int i) const override;
  const float* hidden_bias_values(int i) const override;

  bool HasSoftmax() const override;
  int softmax_rows() const override;
  int softmax_cols() const override;
  QuantizationType softmax_quant_type() const override;
  const void* softmax_weights() const override;
  int softmax_bias_size() const override;
  int softmax_bias_rows() const override;
  int softmax_bias_cols() const override;
  const float* softmax_bias_values() const override;

  int embedding_num_features_size() const override;
  int embedding_num_features(int i) const override;

 private:
  bool ValidateNetwork(const char* bytes, size_t num_bytes) const;

  // Each returns null after logging why when the table is missing.
  const fbs::InputChunk* GetInputChunk(int i) const;
  const fbs::Matrix* GetEmbeddingMatrixTable(int i) const;
  const fbs::NetworkLayer* GetLayer(int i, int missing_layers_line) const;
  const fbs::Matrix* GetLayerWeights(int i) const;
  const fbs::Matrix* GetLayerBias(int i) const;
  // The index of the last layer, or -1 after logging that there is none.
  int SoftmaxLayerIndex() const;
  int LayerCount() const;

  bool valid_ = false;
  const fbs::EmbeddingNetwork* network_ = nullptr;  // into the borrowed bytes
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_FROM_FLATBUFFER_H_
