/*
 * Gives access to an embedding network stored in a FlatBuffers buffer, without copying its
 * matrices. The constructor verifies the buffer structure, sets network_, and then has
 * ValidateNetwork walk input chunks, hidden layers and softmax through the same readers that later
 * callers use. Those readers go from an index to a table through a few private getters, which log
 * what is missing, and then through small null-tolerant helpers that extract one property.
 * Validation carries a running width from layer to layer, so that each layer's input matches the
 * output before it.
 */
#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"

#include <cstdint>
#include <limits>

#include "flatbuffers/flatbuffers.h"
#include "nlp/moriq/components/common/mobile/embedding-network_generated.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using Matrix = EmbeddingNetworkParams::Matrix;

// Reported source of this file's messages.
constexpr char kSource[] =
    "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.cc";

// Accepts 0 to size - 1. A size of 0 refuses every index, which is how the getters below handle an
// absent vector.
bool InRange(int index, int size, const char* subject) {
  if (index >= 0 && index < size) return true;
  LOG_AT(ERROR, kSource, 246) << subject << " index " << index << " outside range [0, " << size
                              << ")";
  return false;
}

// A null table counts as 0 rows and 0 columns without a log line, because the getter that returned
// null has already logged the reason. CheckMatrix still refuses such a matrix, as its elements are
// null too.
int Rows(const fbs::Matrix* matrix) { return matrix == nullptr ? 0 : matrix->rows(); }
int Cols(const fbs::Matrix* matrix) { return matrix == nullptr ? 0 : matrix->cols(); }

// A type of 4 or more is logged and reported as NONE. That does not let the matrix pass as floats:
// Weights looks at the stored type itself and returns null for it, so CheckMatrix fails on the
// missing elements.
QuantizationType QuantType(const fbs::Matrix* matrix) {
  if (matrix == nullptr) return QuantizationType::NONE;
  const int type = static_cast<int>(matrix->quant_type());
  if (type < 4) return static_cast<QuantizationType>(type);
  LOG_AT(ERROR, kSource, 404) << "Unsupported quantization type " << type;
  return QuantizationType::NONE;
}

// Reads the float vector whatever quantization type the table names. The bias readers rely on
// this, as a bias is handled as plain floats.
const float* FloatValues(const fbs::Matrix* matrix) {
  if (matrix == nullptr) return nullptr;
  const flatbuffers::Vector<float>* values = matrix->values();
  if (values == nullptr) {
    LOG_AT(ERROR, kSource, 347) << "nullptr values";
    return nullptr;
  }
  return values->data();
}

// The element storage that the matrix's own type names.
const void* Weights(const fbs::Matrix* matrix) {
  if (matrix == nullptr) return nullptr;
  const int type = static_cast<int>(matrix->quant_type());
  if (type == static_cast<int>(QuantizationType::NONE)) return FloatValues(matrix);
  // BFLOAT16 elements are kept in the same byte vector as the UINT8 and UINT4 ones; only NONE uses
  // the float vector.
  if (type >= 1 && type <= 3) {
    const flatbuffers::Vector<uint8_t>* quantized = matrix->quantized_values();
    if (quantized == nullptr) {
      LOG_AT(ERROR, kSource, 359) << "nullptr quantized_values";
      return nullptr;
    }
    return quantized->data();
  }
  LOG_AT(ERROR, kSource, 426) << "Unsupported quantization type " << type;
  return nullptr;
}

// The type is not consulted, so a float matrix stored without scales logs this line as well. The
// null does not make it invalid, since CheckMatrix asks for scales only with UINT8 and UINT4.
const uint16_t* Scales(const fbs::Matrix* matrix) {
  if (matrix == nullptr) return nullptr;
  const flatbuffers::Vector<uint16_t>* scales = matrix->scales();
  if (scales == nullptr) {
    LOG_AT(ERROR, kSource, 370) << "nullptr scales";
    return nullptr;
  }
  return scales->data();
}

// Whether [start, start + length) lies inside [bytes, bytes + num_bytes).
// Compared as addresses, so that no pointer outside the buffer is formed.
bool Inside(const void* start, uint64_t length, const char* bytes, size_t num_bytes) {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(bytes);
  const uintptr_t at = reinterpret_cast<uintptr_t>(start);
  // Bounding the offset first keeps the subtraction below from wrapping. With 100 bytes, offset 96
  // and length 4 pass and length 5 fails; offset 100 passes only with length 0.
  if (at < begin || at - begin > num_bytes) return false;
  return length <= num_bytes - (at - begin);
}

// Checks one matrix view by itself: geometry, type, scales and storage size against the buffer.
// How it fits its neighbours is left to CheckChunk and CheckLayerGeometry, which count on the
// non-negative sizes established here.
bool CheckMatrix(const Matrix& matrix, const char* bytes, size_t num_bytes) {
  if (matrix.rows < 0 || matrix.cols < 0) {
    LOG_AT(ERROR, kSource, 59) << "Wrong matrix geometry: " << matrix.rows << " x " << matrix.cols;
    return false;
  }
  // 64-bit: the product of two int geometries must not wrap.
  const uint64_t n = static_cast<uint64_t>(matrix.rows) * static_cast<uint64_t>(matrix.cols);
  const int type = static_cast<int>(matrix.quant_type);
  uint64_t storage_bytes = 0;
  switch (matrix.quant_type) {
    case QuantizationType::NONE:
      // Both sizes are below 2^31, so n is below 2^62 and even four bytes per element fit in 64
      // bits.
      storage_bytes = 4 * n;
      break;
    case QuantizationType::BFLOAT16:
      storage_bytes = 2 * n;
      break;
    case QuantizationType::UINT8:
      storage_bytes = n;
      break;
    case QuantizationType::UINT4:
      // Two elements share a byte, so an even column count makes each row start on a byte
      // boundary. A 3 x 4 matrix has 12 elements in 6 bytes.
      if (matrix.cols % 2 != 0) {
        LOG_AT(ERROR, kSource, 82) << "UINT4 doesn't work with odd #cols" << matrix.cols;
        return false;
      }
      storage_bytes = n / 2;
      break;
    default:
      LOG_AT(ERROR, kSource, 98) << "Unsupported quantization type " << type;
      return false;
  }
  // The views of hidden and softmax weights are built without scales, so layer weights of type
  // UINT8 or UINT4 are refused here. Among the quantized types, layers can use only BFLOAT16,
  // while embeddings can use only the two scaled ones.
  if (matrix.quant_type == QuantizationType::UINT8 ||
      matrix.quant_type == QuantizationType::UINT4) {
    if (matrix.scales == nullptr) {
      LOG_AT(ERROR, kSource, 39) << "Quantization type " << type
                                 << "; but no quantization scales";
      return false;
    }
    // One 16-bit scale per row, hence two bytes times rows.
    if (!Inside(matrix.scales, 2 * static_cast<uint64_t>(matrix.rows), bytes, num_bytes)) {
      LOG_AT(ERROR, kSource, 47) << "quantization scales not fully inside bytes";
      return false;
    }
  }
  if (matrix.elements == nullptr) {
    LOG_AT(ERROR, kSource, 103) << "matrix.elements == nullptr";
    return false;
  }
  if (!Inside(matrix.elements, storage_bytes, bytes, num_bytes)) {
    LOG_AT(ERROR, kSource, 109) << "elements not fully inside bytes";
    return false;
  }
  return true;
}

// Adds the width of input chunk i to *x. Refuses what the network engine
// cannot read: bfloat16 embeddings (it adds nothing for them), rows longer
// than an int counts in bytes, a negative
// feature count (its chunk would overlap the one before), and an input wider
// than an int. Each term is below 2^62 and *x stays below 2^31, so the sum
// cannot wrap.
bool CheckChunk(int i, const Matrix& embedding, int64_t* x, int num_features) {
  if (embedding.quant_type == QuantizationType::BFLOAT16) {
    LOG_AT(ERROR, kSource, 197) << "BFLOAT16 embedding matrices are not supported";
    return false;
  }
  // A matrix without rows has no storage to bound its columns; the engine
  // still steps over whole rows by their byte length, an int.
  const int64_t row_bytes = embedding.quant_type == QuantizationType::NONE
                                ? 4 * static_cast<int64_t>(embedding.cols)
                                : embedding.cols;
  // With 600000000 columns a float row needs 2400000000 bytes and is refused, while a UINT8 row of
  // that width passes. For UINT4 the column count is twice the real byte length, so the limit is
  // merely stricter.
  if (row_bytes > std::numeric_limits<int>::max()) {
    LOG_AT(ERROR, kSource, 197) << "Embedding rows of " << row_bytes << " bytes are too long";
    return false;
  }
  if (num_features < 0) {
    LOG_AT(ERROR, kSource, 197) << "Negative feature count " << num_features
                                << " of input chunk #" << i;
    return false;
  }
  *x += static_cast<int64_t>(num_features) * embedding.cols;
  if (*x > std::numeric_limits<int>::max()) {
    LOG_AT(ERROR, kSource, 197) << "Input width " << *x << " after input chunk #" << i
                                << " exceeds " << std::numeric_limits<int>::max();
    return false;
  }
  return true;
}

// x is the width of the layer's input; 64-bit, as the sum of chunk widths
// must not wrap.
bool CheckLayerGeometry(int64_t x, const Matrix& weights, const Matrix& bias) {
  // Rows of the weights correspond to inputs and columns to outputs. An input of width 56 fits
  // weights of 56 x 10 with a bias of 1 x 10 or 10 x 1.
  if (x != weights.rows) {
    LOG_AT(ERROR, kSource, 122) << "#rows " << weights.rows << " != " << x;
    return false;
  }
  if (bias.rows != 1 && bias.cols != 1) {
    LOG_AT(ERROR, kSource, 126) << "bad bias vector geometry: " << bias.rows << " x " << bias.cols;
    return false;
  }
  const int64_t bias_size = static_cast<int64_t>(bias.rows) * bias.cols;
  if (bias_size != weights.cols) {
    LOG_AT(ERROR, kSource, 132) << "#cols " << weights.cols << " != " << bias_size;
    return false;
  }
  return true;
}

}  // namespace

// Each early return leaves valid_ false and, because network_ is still null, makes the readers
// answer as for an empty network. If only ValidateNetwork fails, network_ stays set and the
// readers keep returning what the buffer holds.
EmbeddingNetworkParamsFromFlatbuffer::EmbeddingNetworkParamsFromFlatbuffer(const char* bytes,
                                                                           size_t num_bytes) {
  if (bytes == nullptr) {
    LOG_AT(ERROR, kSource, 173) << "nullptr bytes";
    return;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  flatbuffers::Verifier::Options options;
  // Caps on table nesting and table count bound the work that verification does on a malformed
  // buffer.
  options.max_depth = 64;
  options.max_tables = 1000000;
  // The verifier handles buffers below its maximum size only.
  if (num_bytes >= FLATBUFFERS_MAX_BUFFER_SIZE ||
      !flatbuffers::Verifier(data, num_bytes, options)
           .VerifyBuffer<fbs::EmbeddingNetwork>(fbs::EmbeddingNetworkIdentifier())) {
    LOG_AT(ERROR, kSource, 178) << "Not a valid EmbeddingNetwork flatbuffer";
    return;
  }
  network_ = fbs::GetEmbeddingNetwork(data);
  if (network_ == nullptr) {
    LOG_AT(ERROR, kSource, 183) << "Unable to interpret bytes as a flatbuffer";
    return;
  }
  // This must follow the assignment of network_, which the readers go through. Virtual calls made
  // during construction resolve to this class's own readers, so overrides in a further subclass
  // would take no part in validation.
  valid_ = ValidateNetwork(bytes, num_bytes);
}

// Stops at the first problem. The helper logs the detail and this method then logs which chunk or
// layer it belongs to. The base class's Get* calls abort on a bad index, so the loops take their
// limits from the same counts that those calls check.
bool EmbeddingNetworkParamsFromFlatbuffer::ValidateNetwork(const char* bytes,
                                                           size_t num_bytes) const {
  // Width of the values entering the next layer. Chunks add up: 3 features of 16 columns and 1
  // feature of 8 columns give 3 * 16 + 8 = 56. Without chunks it stays 0, and a first layer must
  // then have 0 rows.
  int64_t x = 0;
  const int chunk_count = embedding_chunk_count();
  for (int i = 0; i < chunk_count; ++i) {
    const Matrix embedding = GetEmbeddingMatrix(i);
    // CheckMatrix has to come first: CheckChunk multiplies by the column count and relies on it
    // not being negative.
    if (!CheckMatrix(embedding, bytes, num_bytes) ||
        !CheckChunk(i, embedding, &x, embedding_num_features(i))) {
      LOG_AT(ERROR, kSource, 197) << "Bad embedding matrix #" << i;
      return false;
    }
  }

  const int hidden_count = hidden_size();
  for (int j = 0; j < hidden_count; ++j) {
    const Matrix weights = GetHiddenLayerMatrix(j);
    if (!CheckMatrix(weights, bytes, num_bytes)) {
      LOG_AT(ERROR, kSource, 206) << "Bad weights matrix for hidden layer #" << j;
      return false;
    }
    // The view leaves the type at NONE, so the bias is measured at four bytes per element.
    const Matrix bias = GetHiddenLayerBias(j);
    if (!CheckMatrix(bias, bytes, num_bytes)) {
      LOG_AT(ERROR, kSource, 211) << "Bad bias vector for hidden layer #" << j;
      return false;
    }
    if (!CheckLayerGeometry(x, weights, bias)) {
      LOG_AT(ERROR, kSource, 215) << "Bad geometry for hidden layer #" << j;
      return false;
    }
    // The layer's outputs are the next layer's inputs; the softmax check after the loop uses the
    // last value.
    x = weights.cols;
  }

  // A network without layers is accepted once its chunks pass.
  if (!HasSoftmax()) return true;
  const Matrix weights = GetSoftmaxMatrix();
  if (!CheckMatrix(weights, bytes, num_bytes)) {
    LOG_AT(ERROR, kSource, 224) << "Bad weights matrix for softmax";
    return false;
  }
  const Matrix bias = GetSoftmaxBias();
  if (!CheckMatrix(bias, bytes, num_bytes)) {
    LOG_AT(ERROR, kSource, 229) << "Bad bias vector for softmax";
    return false;
  }
  if (!CheckLayerGeometry(x, weights, bias)) {
    LOG_AT(ERROR, kSource, 233) << "Bad geometry for softmax layer";
    return false;
  }
  return true;
}

// Missing chunks are logged as an error, unlike missing layers in LayerCount, but the count is 0
// in both cases.
int EmbeddingNetworkParamsFromFlatbuffer::embedding_chunk_count() const {
  const auto* chunks = network_ == nullptr ? nullptr : network_->input_chunks();
  if (chunks == nullptr) {
    LOG_AT(ERROR, kSource, 255) << "nullptr input_chunks";
    return 0;
  }
  return static_cast<int>(chunks->size());
}

// The table is a pointer into the borrowed buffer. When the chunk vector is missing, the count is
// 0 and InRange refuses the index, so the log shows both the missing vector and the failed index.
const fbs::InputChunk* EmbeddingNetworkParamsFromFlatbuffer::GetInputChunk(int i) const {
  if (!InRange(i, embedding_chunk_count(), "input chunks")) return nullptr;
  const auto* chunks = network_ == nullptr ? nullptr : network_->input_chunks();
  if (chunks == nullptr) {
    LOG_AT(ERROR, kSource, 270) << "nullptr input_chunks";
    return nullptr;
  }
  return chunks->Get(static_cast<flatbuffers::uoffset_t>(i));
}

const fbs::Matrix* EmbeddingNetworkParamsFromFlatbuffer::GetEmbeddingMatrixTable(int i) const {
  const fbs::InputChunk* chunk = GetInputChunk(i);
  // GetInputChunk has already logged the reason.
  if (chunk == nullptr) return nullptr;
  const fbs::Matrix* matrix = chunk->embedding();
  if (matrix == nullptr) LOG_AT(ERROR, kSource, 286) << "nullptr embeding matrix #" << i;
  return matrix;
}

// Silent when there are no layers, since HasSoftmax and hidden_size call it to ask whether any
// exist.
int EmbeddingNetworkParamsFromFlatbuffer::LayerCount() const {
  const auto* layers = network_ == nullptr ? nullptr : network_->layers();
  return layers == nullptr ? 0 : static_cast<int>(layers->size());
}

// Indexes all layers, with the softmax layer last. missing_layers_line is the line number reported
// in the log, which tells a weights lookup (294) from a bias lookup (309).
const fbs::NetworkLayer* EmbeddingNetworkParamsFromFlatbuffer::GetLayer(
    int i, int missing_layers_line) const {
  if (!InRange(i, LayerCount(), "layer")) return nullptr;
  const auto* layers = network_ == nullptr ? nullptr : network_->layers();
  if (layers == nullptr) {
    LOG_AT(ERROR, kSource, missing_layers_line) << "nullptr layers";
    return nullptr;
  }
  return layers->Get(static_cast<flatbuffers::uoffset_t>(i));
}

const fbs::Matrix* EmbeddingNetworkParamsFromFlatbuffer::GetLayerWeights(int i) const {
  const fbs::NetworkLayer* layer = GetLayer(i, 294);
  if (layer == nullptr) return nullptr;
  const fbs::Matrix* weights = layer->weights();
  if (weights == nullptr) LOG_AT(ERROR, kSource, 325) << "nullptr weights for layer #" << i;
  return weights;
}

const fbs::Matrix* EmbeddingNetworkParamsFromFlatbuffer::GetLayerBias(int i) const {
  const fbs::NetworkLayer* layer = GetLayer(i, 309);
  if (layer == nullptr) return nullptr;
  const fbs::Matrix* bias = layer->bias();
  if (bias == nullptr) LOG_AT(ERROR, kSource, 336) << "nullptr bias for layer #" << i;
  return bias;
}

// Callers test for a negative result before using it as an index, so a missing softmax layer logs
// one line and does not go on to a layer lookup.
int EmbeddingNetworkParamsFromFlatbuffer::SoftmaxLayerIndex() const {
  if (!HasSoftmax()) {
    LOG_AT(ERROR, kSource, 379) << "No softmax layer";
    return -1;
  }
  return LayerCount() - 1;
}

int EmbeddingNetworkParamsFromFlatbuffer::embedding_rows(int i) const {
  return Rows(GetEmbeddingMatrixTable(i));
}
int EmbeddingNetworkParamsFromFlatbuffer::embedding_cols(int i) const {
  return Cols(GetEmbeddingMatrixTable(i));
}
const void* EmbeddingNetworkParamsFromFlatbuffer::embedding_weights(int i) const {
  return Weights(GetEmbeddingMatrixTable(i));
}
QuantizationType EmbeddingNetworkParamsFromFlatbuffer::embedding_quant_type(int i) const {
  return QuantType(GetEmbeddingMatrixTable(i));
}
const uint16_t* EmbeddingNetworkParamsFromFlatbuffer::embedding_scales(int i) const {
  return Scales(GetEmbeddingMatrixTable(i));
}

// The last layer is the softmax, so three layers mean two hidden ones, and one layer or none means
// no hidden layer.
int EmbeddingNetworkParamsFromFlatbuffer::hidden_size() const {
  const int layers = LayerCount();
  return layers < 2 ? 0 : layers - 1;
}
int EmbeddingNetworkParamsFromFlatbuffer::hidden_rows(int i) const {
  return Rows(GetLayerWeights(i));
}
int EmbeddingNetworkParamsFromFlatbuffer::hidden_cols(int i) const {
  return Cols(GetLayerWeights(i));
}
QuantizationType EmbeddingNetworkParamsFromFlatbuffer::hidden_quant_type(int i) const {
  return QuantType(GetLayerWeights(i));
}
const void* EmbeddingNetworkParamsFromFlatbuffer::hidden_weights(int i) const {
  return Weights(GetLayerWeights(i));
}
// One bias vector per hidden layer; the length of a vector comes from its rows and columns.
int EmbeddingNetworkParamsFromFlatbuffer::hidden_bias_size() const { return hidden_size(); }
int EmbeddingNetworkParamsFromFlatbuffer::hidden_bias_rows(int i) const {
  return Rows(GetLayerBias(i));
}
int EmbeddingNetworkParamsFromFlatbuffer::hidden_bias_cols(int i) const {
  return Cols(GetLayerBias(i));
}
const float* EmbeddingNetworkParamsFromFlatbuffer::hidden_bias_values(int i) const {
  return FloatValues(GetLayerBias(i));
}

// One layer is enough: it is then the softmax, fed directly by the input chunks.
bool EmbeddingNetworkParamsFromFlatbuffer::HasSoftmax() const { return LayerCount() >= 1; }

int EmbeddingNetworkParamsFromFlatbuffer::softmax_rows() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? 0 : Rows(GetLayerWeights(i));
}
int EmbeddingNetworkParamsFromFlatbuffer::softmax_cols() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? 0 : Cols(GetLayerWeights(i));
}
QuantizationType EmbeddingNetworkParamsFromFlatbuffer::softmax_quant_type() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? QuantizationType::NONE : QuantType(GetLayerWeights(i));
}
const void* EmbeddingNetworkParamsFromFlatbuffer::softmax_weights() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? nullptr : Weights(GetLayerWeights(i));
}
// Counts bias vectors, not their elements: 1 with a softmax layer, otherwise 0.
int EmbeddingNetworkParamsFromFlatbuffer::softmax_bias_size() const {
  return HasSoftmax() ? 1 : 0;
}
int EmbeddingNetworkParamsFromFlatbuffer::softmax_bias_rows() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? 0 : Rows(GetLayerBias(i));
}
int EmbeddingNetworkParamsFromFlatbuffer::softmax_bias_cols() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? 0 : Cols(GetLayerBias(i));
}
const float* EmbeddingNetworkParamsFromFlatbuffer::softmax_bias_values() const {
  const int i = SoftmaxLayerIndex();
  return i < 0 ? nullptr : FloatValues(GetLayerBias(i));
}

int EmbeddingNetworkParamsFromFlatbuffer::embedding_num_features_size() const {
  return embedding_chunk_count();
}

// Returns the stored count as it is, even if negative; CheckChunk refuses such a value during
// validation. A chunk that cannot be read answers 0.
int EmbeddingNetworkParamsFromFlatbuffer::embedding_num_features(int i) const {
  if (!InRange(i, embedding_num_features_size(), "embedding num features")) return 0;
  const fbs::InputChunk* chunk = GetInputChunk(i);
  return chunk == nullptr ? 0 : chunk->num_features();
}

}  // namespace mobile
}  // namespace nlp_moriq
