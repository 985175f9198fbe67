// The parameters of an embedding network as the network engine reads them:
// per input chunk an embedding matrix and its number of features, then the
// fully connected layers (hidden layers first, the softmax layer last), each
// with a weights matrix and a bias vector.
//
// Implementations answer the virtual readers; a reader whose data is missing
// or whose index is out of range answers 0, NONE or null. Pointers point into
// storage that the parameters own or borrow and stay valid as long as the
// parameters do; no reader changes the parameters. The non-virtual Get*
// readers gather one matrix view and stop the process on an index outside
// the counts.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_

#include <cstdint>

#include "base/logging.h"

namespace nlp_moriq {

namespace mobile {
class ParameterContext;
}  // namespace mobile

// How a matrix stores its elements; the values are those of stored networks.
enum class QuantizationType : uint8_t {
  NONE = 0,      // float32
  UINT8 = 1,     // one byte per element, one scale per row
  UINT4 = 2,     // two elements per byte, high nibble first, one scale per row
  BFLOAT16 = 3,  // upper 16 bits of a float32, little-endian
};

// Reported source of the readers' checks.
inline constexpr char kEmbeddingNetworkParamsHeader[] =
    "nlp/moriq/components/common/mobile/embedding-network-params.h";

class EmbeddingNetworkParams {
 public:
  // A view of one matrix; it points into storage that the parameters own or
  // borrow, and lives as long as they do.
  struct Matrix {
    int rows = 0;
    int cols = 0;
    QuantizationType quant_type = QuantizationType::NONE;
    const void* elements = nullptr;  // row-major element storage
    const uint16_t* scales = nullptr;  // one per row, or null
  };

  virtual ~EmbeddingNetworkParams() = default;

  // Whether the parameters were read and checked successfully.
  virtual bool valid() const = 0;

  // Copies settings kept with the network into context. Returns false and
  // leaves context unchanged when the parameters keep none.
  virtual bool UpdateParameterContext(mobile::ParameterContext* context) const = 0;

  // Input chunks.
  virtual int embedding_chunk_count() const = 0;
  virtual int embedding_rows(int i) const = 0;
  virtual int embedding_cols(int i) const = 0;
  virtual const void* embedding_weights(int i) const = 0;
  virtual QuantizationType embedding_quant_type(int i) const = 0;
  virtual const uint16_t* embedding_scales(int i) const = 0;

  // Hidden layers: every layer but the last.
  virtual int hidden_size() const = 0;
  virtual int hidden_rows(int i) const = 0;
  virtual int hidden_cols(int i) const = 0;
  virtual QuantizationType hidden_quant_type(int i) const = 0;
  virtual const void* hidden_weights(int i) const = 0;
  virtual int hidden_bias_size() const = 0;
  virtual int hidden_bias_rows(int i) const = 0;
  virtual int hidden_bias_cols(int i) const = 0;
  virtual const float* hidden_bias_values(int i) const = 0;

  // The softmax layer: the last layer, when there is one.
  virtual bool HasSoftmax() const = 0;
  virtual int softmax_rows() const = 0;
  virtual int softmax_cols() const = 0;
  virtual QuantizationType softmax_quant_type() const = 0;
  virtual const void* softmax_weights() const = 0;
  virtual int softmax_bias_size() const = 0;
  virtual int softmax_bias_rows() const = 0;
  virtual int softmax_bias_cols() const = 0;
  virtual const float* softmax_bias_values() const = 0;

  // Number of features of each input chunk.
  virtual int embedding_num_features_size() const = 0;
  virtual int embedding_num_features(int i) const = 0;

  // The embedding matrix of chunk index. Fatal when index is outside
  // [0, embedding_chunk_count()).
  Matrix GetEmbeddingMatrix(int index) const {
    CheckIndex(index, embedding_chunk_count(), "embedding matrix");
    Matrix matrix;
    matrix.rows = embedding_rows(index);
    matrix.cols = embedding_cols(index);
    matrix.elements = embedding_weights(index);
    matrix.quant_type = embedding_quant_type(index);
    matrix.scales = embedding_scales(index);
    return matrix;
  }

  // The weights of hidden layer index, without scales. Fatal when index is
  // outside [0, hidden_size()).
  Matrix GetHiddenLayerMatrix(int index) const {
    CheckIndex(index, hidden_size(), "hidden layer");
    Matrix matrix;
    matrix.rows = hidden_rows(index);
    matrix.cols = hidden_cols(index);
    matrix.quant_type = hidden_quant_type(index);
    matrix.elements = hidden_weights(index);
    return matrix;
  }

  // The float bias of hidden layer index. Fatal when index is outside
  // [0, hidden_bias_size()).
  Matrix GetHiddenLayerBias(int index) const {
    CheckIndex(index, hidden_bias_size(), "hidden layer bias");
    Matrix matrix;
    matrix.rows = hidden_bias_rows(index);
    matrix.cols = hidden_bias_cols(index);
    matrix.elements = hidden_bias_values(index);
    return matrix;
  }

  // The softmax weights, without scales. Fatal without a softmax layer.
  Matrix GetSoftmaxMatrix() const {
    CHECK_AT(kEmbeddingNetworkParamsHeader, 143, HasSoftmax()) << "No softmax layer.";
    Matrix matrix;
    matrix.rows = softmax_rows();
    matrix.cols = softmax_cols();
    matrix.quant_type = softmax_quant_type();
    matrix.elements = softmax_weights();
    return matrix;
  }

  // The float softmax bias. Fatal without a softmax layer.
  Matrix GetSoftmaxBias() const {
    CHECK_AT(kEmbeddingNetworkParamsHeader, 158, HasSoftmax()) << "No softmax layer.";
    Matrix matrix;
    matrix.rows = softmax_bias_rows();
    matrix.cols = softmax_bias_cols();
    matrix.elements = softmax_bias_values();
    return matrix;
  }

 private:
  // The variable names are part of the failure texts.
  static void CheckIndex(int index, int size, const char* subject) {
    CHECK_GE_AT(kEmbeddingNetworkParamsHeader, 297, index, 0)
        << "Out-of-range index for " << subject << ": " << index;
    CHECK_LT_AT(kEmbeddingNetworkParamsHeader, 299, index, size)
        << "Out-of-range index for " << subject << ": " << index;
  }
};

}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_NETWORK_PARAMS_H_
