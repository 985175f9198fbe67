#include "nlp/moriq/components/common/mobile/embedding-network.h"

#include <cstring>
#include <limits>

#include "base/logging.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using Matrix = EmbeddingNetworkParams::Matrix;

// Reported source of this file's messages.
constexpr char kSource[] = "nlp/moriq/components/common/mobile/embedding-network.cc";

void CheckNoQuantization(const Matrix& matrix) {
  CHECK_EQ_AT(kSource, 12, static_cast<int>(QuantizationType::NONE),
              static_cast<int>(matrix.quant_type))
      << "Quantization not allowed here";
}

// Element reads copy bytes: the storage lies in a borrowed buffer whose
// alignment nobody promises, and unaligned float loads trap on some ARM cores.
float LoadFloat(const void* storage, size_t index) {
  float value;
  std::memcpy(&value, static_cast<const char*>(storage) + index * sizeof value, sizeof value);
  return value;
}

// Stored 16-bit values are little-endian.
uint16_t LoadUint16(const void* storage, size_t index) {
  const auto* bytes = static_cast<const uint8_t*>(storage) + 2 * index;
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The float whose upper 16 bits are upper (scales and bfloat16 values).
float FloatFromUpperBits(uint16_t upper) {
  const uint32_t bits = static_cast<uint32_t>(upper) << 16;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int RowBytes(const Matrix& matrix) {
  switch (matrix.quant_type) {
    case QuantizationType::NONE:
      return 4 * matrix.cols;
    case QuantizationType::UINT8:
      return matrix.cols;
    case QuantizationType::UINT4:
      return matrix.cols / 2;
    case QuantizationType::BFLOAT16:
      return 2 * matrix.cols;
  }
  LOG_AT(FATAL, kSource, 30) << "Unknown quant type: " << static_cast<int>(matrix.quant_type);
  return 0;
}

// y = bias, then y += x · weights, skipping input rows that are not positive
// unless every input counts (the first layer reads the embeddings as they are).
void LayerProduct(bool all_inputs, const Matrix& weights, const Matrix& bias,
                  const std::vector<float>& x, std::vector<float>* y) {
  y->resize(bias.rows);
  for (int k = 0; k < bias.rows; ++k) (*y)[k] = LoadFloat(bias.elements, k);
  const int y_size = static_cast<int>(y->size());
  const int x_size = static_cast<int>(x.size());
  CHECK_EQ_AT(kSource, 63, weights.cols, y_size);
  CHECK_EQ_AT(kSource, 65, weights.rows, x_size);
  const bool bfloat16 = weights.quant_type == QuantizationType::BFLOAT16;
  if (!bfloat16 && weights.quant_type != QuantizationType::NONE) {
    LOG_AT(FATAL, kSource, 126) << "Unsupported weights quantization type: "
                                << static_cast<int>(weights.quant_type);
  }
  const size_t cols = static_cast<size_t>(weights.cols);
  for (int j = 0; j < x_size; ++j) {
    const float e = x[j];
    if (!all_inputs && !(e > 0)) continue;
    const size_t row = static_cast<size_t>(j) * cols;
    for (size_t k = 0; k < cols; ++k) {
      const float w = bfloat16 ? FloatFromUpperBits(LoadUint16(weights.elements, row + k))
                               : LoadFloat(weights.elements, row + k);
      (*y)[k] += e * w;
    }
  }
}

}  // namespace

EmbeddingNetwork::EmbeddingNetwork(const EmbeddingNetworkParams* model) : model_(model) {
  // Invalid parameters may lack any matrix; reading them would not be safe.
  CHECK(model_->valid());
  // 64-bit and bounded: feature counts are stored values and their sum must
  // neither wrap nor leave the range of a vector index.
  int64_t offset = 0;
  const int chunk_count = model_->embedding_num_features_size();
  for (int i = 0; i < chunk_count; ++i) {
    concat_offsets_.push_back(static_cast<int>(offset));
    const Matrix matrix = model_->GetEmbeddingMatrix(i);
    embedding_matrices_.push_back(matrix);
    offset += static_cast<int64_t>(model_->embedding_num_features(i)) * matrix.cols;
    CHECK_GE(offset, 0) << "Negative input width after chunk " << i;
    CHECK_LE(offset, std::numeric_limits<int>::max()) << "Input too wide after chunk " << i;
    embedding_row_bytes_.push_back(RowBytes(matrix));
  }
  concat_size_ = static_cast<int>(offset);

  CHECK_EQ_AT(kSource, 287, model_->hidden_size(), model_->hidden_bias_size());
  const int hidden_count = model_->hidden_size();
  for (int j = 0; j < hidden_count; ++j) {
    layer_weights_.push_back(model_->GetHiddenLayerMatrix(j));
    const Matrix bias = model_->GetHiddenLayerBias(j);
    CHECK_EQ_AT(kSource, 292, 1, bias.cols);
    CheckNoQuantization(bias);
    layer_biases_.push_back(bias);
  }

  CHECK_AT(kSource, 297, model_->HasSoftmax());
  layer_weights_.push_back(model_->GetSoftmaxMatrix());
  const Matrix softmax_bias = model_->GetSoftmaxBias();
  CHECK_EQ_AT(kSource, 301, 1, softmax_bias.cols);
  CheckNoQuantization(softmax_bias);
  layer_biases_.push_back(softmax_bias);
}

void EmbeddingNetwork::GatherEmbeddings(const std::vector<FeatureItems>& features,
                                        std::vector<float>* concat) const {
  concat->assign(concat_size_, 0.0f);
  // One vector per chunk at most: a further one would have no matrix.
  CHECK_LE(features.size(), embedding_matrices_.size());
  for (size_t c = 0; c < features.size(); ++c) {
    const Matrix& embedding_matrix = embedding_matrices_[c];
    const int embedding_dim = embedding_matrix.cols;
    const size_t row_bytes = static_cast<size_t>(embedding_row_bytes_[c]);
    for (const FeatureItems::Item& item : features[c]) {
      // Bounded first, so that the offset below can neither wrap nor go
      // below the chunk's start.
      const int64_t base = item.type->base();
      CHECK_GE(base, 0) << "Negative base of feature type " << item.type->name();
      CHECK_LE(base, std::numeric_limits<int>::max())
          << "Base of feature type " << item.type->name() << " too large";
      const int64_t feature_offset = concat_offsets_[c] + embedding_dim * base;
      CHECK_LE_AT(kSource, 152, feature_offset + embedding_dim, concat->size());

      const float weight =
          item.type->is_continuous() ? ContinuousFeatureWeight(item.value) : 1.0f;
      const int32_t feature_id = static_cast<int32_t>(ContinuousFeatureId(item.value));
      CHECK_GE_AT(kSource, 173, feature_id, 0);
      CHECK_LT_AT(kSource, 174, feature_id, embedding_matrix.rows);

      const auto* row = static_cast<const uint8_t*>(embedding_matrix.elements) +
                        static_cast<size_t>(feature_id) * row_bytes;
      float* out = concat->data() + feature_offset;
      switch (embedding_matrix.quant_type) {
        case QuantizationType::NONE:
          for (int k = 0; k < embedding_dim; ++k) out[k] += weight * LoadFloat(row, k);
          break;
        case QuantizationType::UINT8: {
          const float scale =
              weight * FloatFromUpperBits(LoadUint16(embedding_matrix.scales, feature_id));
          for (int k = 0; k < embedding_dim; ++k) {
            out[k] += scale * static_cast<float>(static_cast<int>(row[k]) - 128);
          }
          break;
        }
        case QuantizationType::UINT4: {
          const float scale =
              weight * FloatFromUpperBits(LoadUint16(embedding_matrix.scales, feature_id));
          for (int k = 0; k < embedding_dim; ++k) {
            const uint8_t byte = row[k / 2];
            const int nibble = (k % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
            // The middle of the nibble's range of 16 byte values, centred.
            out[k] += scale * static_cast<float>(16 * nibble - 120);
          }
          break;
        }
        case QuantizationType::BFLOAT16:
          // bfloat16 embeddings are not read.
          break;
      }
    }
  }
}

void EmbeddingNetwork::RunLayers(const std::vector<FeatureItems>& features,
                                 std::vector<float>* output) const {
  std::vector<float> concat;
  GatherEmbeddings(features, &concat);
  std::vector<float> scratch[2];
  const std::vector<float>* x = &concat;
  const size_t layer_count = layer_weights_.size();
  for (size_t i = 0; i < layer_count; ++i) {
    std::vector<float>* y = (i + 1 == layer_count) ? output : &scratch[i % 2];
    LayerProduct(i == 0, layer_weights_[i], layer_biases_[i], *x, y);
    x = y;
  }
}

void EmbeddingNetwork::ComputeLogits(const std::vector<FeatureItems>& features,
                                     std::vector<float>* output) const {
  RunLayers(features, output);
}

}  // namespace mobile
}  // namespace nlp_moriq
