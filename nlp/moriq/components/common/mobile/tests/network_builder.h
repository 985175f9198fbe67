// Small embedding networks for tests: plain descriptions, written into an
// "NS00" FlatBuffers buffer with the generated builder, and a
// double-precision reference of what the network computes.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_NETWORK_BUILDER_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_NETWORK_BUILDER_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "flatbuffers/flatbuffers.h"
#include "nlp/moriq/components/common/mobile/embedding-network_generated.h"
#include "nlp/moriq/components/common/mobile/feature-items.h"

namespace nlp_moriq {
namespace mobile {
namespace testing {

// One matrix; an absent optional is a field left out of the table.
struct MatrixSpec {
  int rows = 0;
  int cols = 0;
  int quant_type = 0;  // any byte, so that unknown types can be stored
  std::optional<std::vector<float>> values;
  std::optional<std::vector<uint8_t>> quantized_values;
  std::optional<std::vector<uint16_t>> scales;
};

struct ChunkSpec {
  std::optional<MatrixSpec> embedding;
  int num_features = 1;
};

struct LayerSpec {
  std::optional<MatrixSpec> weights;
  std::optional<MatrixSpec> bias;
};

struct NetworkSpec {
  std::optional<std::vector<ChunkSpec>> chunks;
  std::optional<std::vector<LayerSpec>> layers;
};

// The upper 16 bits of value (truncated, as stored scales and bfloat16 are).
inline uint16_t UpperBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return static_cast<uint16_t>(bits >> 16);
}

inline double FromUpperBits(uint16_t upper) {
  const uint32_t bits = static_cast<uint32_t>(upper) << 16;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline MatrixSpec FloatMatrix(int rows, int cols, std::vector<float> values) {
  MatrixSpec m;
  m.rows = rows;
  m.cols = cols;
  m.values = std::move(values);
  return m;
}

// A bias of n floats as one column.
inline MatrixSpec Bias(std::vector<float> values) {
  const int n = static_cast<int>(values.size());
  return FloatMatrix(n, 1, std::move(values));
}

inline MatrixSpec Uint8Matrix(int rows, int cols, std::vector<uint8_t> bytes,
                              std::vector<uint16_t> scales) {
  MatrixSpec m;
  m.rows = rows;
  m.cols = cols;
  m.quant_type = 1;
  m.quantized_values = std::move(bytes);
  m.scales = std::move(scales);
  return m;
}

inline MatrixSpec Uint4Matrix(int rows, int cols, std::vector<uint8_t> bytes,
                              std::vector<uint16_t> scales) {
  MatrixSpec m = Uint8Matrix(rows, cols, std::move(bytes), std::move(scales));
  m.quant_type = 2;
  return m;
}

// values are stored as their upper 16 bits, little-endian.
inline MatrixSpec Bfloat16Matrix(int rows, int cols, const std::vector<float>& values) {
  MatrixSpec m;
  m.rows = rows;
  m.cols = cols;
  m.quant_type = 3;
  std::vector<uint8_t> bytes;
  for (float v : values) {
    const uint16_t u = UpperBits(v);
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  m.quantized_values = std::move(bytes);
  return m;
}

inline flatbuffers::Offset<fbs::Matrix> WriteMatrix(flatbuffers::FlatBufferBuilder& fbb,
                                                    const MatrixSpec& m) {
  flatbuffers::Offset<flatbuffers::Vector<float>> values;
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> quantized;
  flatbuffers::Offset<flatbuffers::Vector<uint16_t>> scales;
  if (m.values) values = fbb.CreateVector(*m.values);
  if (m.quantized_values) quantized = fbb.CreateVector(*m.quantized_values);
  if (m.scales) scales = fbb.CreateVector(*m.scales);
  return fbs::CreateMatrix(fbb, m.rows, m.cols, static_cast<fbs::QuantizationType>(m.quant_type),
                           values, quantized, scales);
}

// Returns the finished buffer. The string's heap storage keeps the
// builder's alignment for the buffer sizes used in tests.
inline std::string BuildNetwork(const NetworkSpec& spec) {
  flatbuffers::FlatBufferBuilder fbb;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::InputChunk>>> chunks;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::NetworkLayer>>> layers;
  if (spec.chunks) {
    std::vector<flatbuffers::Offset<fbs::InputChunk>> offsets;
    for (const ChunkSpec& chunk : *spec.chunks) {
      flatbuffers::Offset<fbs::Matrix> embedding;
      if (chunk.embedding) embedding = WriteMatrix(fbb, *chunk.embedding);
      offsets.push_back(fbs::CreateInputChunk(fbb, embedding, chunk.num_features));
    }
    chunks = fbb.CreateVector(offsets);
  }
  if (spec.layers) {
    std::vector<flatbuffers::Offset<fbs::NetworkLayer>> offsets;
    for (const LayerSpec& layer : *spec.layers) {
      flatbuffers::Offset<fbs::Matrix> weights;
      flatbuffers::Offset<fbs::Matrix> bias;
      if (layer.weights) weights = WriteMatrix(fbb, *layer.weights);
      if (layer.bias) bias = WriteMatrix(fbb, *layer.bias);
      offsets.push_back(fbs::CreateNetworkLayer(fbb, weights, bias));
    }
    layers = fbb.CreateVector(offsets);
  }
  fbs::FinishEmbeddingNetworkBuffer(fbb, fbs::CreateEmbeddingNetwork(fbb, chunks, layers));
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

// Element (r, k) of an embedding matrix as a number, from the description
// alone: float, scale × (byte − 128), scale × (16 × nibble + 8 − 128);
// bfloat16 embeddings are not read and count as 0.
inline double ReferenceEmbeddingElement(const MatrixSpec& m, int r, int k) {
  const size_t at = static_cast<size_t>(r) * m.cols + k;
  switch (m.quant_type) {
    case 0:
      return (*m.values)[at];
    case 1:
      return FromUpperBits((*m.scales)[r]) * ((*m.quantized_values)[at] - 128.0);
    case 2: {
      const uint8_t byte = (*m.quantized_values)[at / 2];
      const int nibble = at % 2 == 0 ? byte / 16 : byte % 16;
      return FromUpperBits((*m.scales)[r]) * (nibble * 16.0 + 8.0 - 128.0);
    }
    default:
      return 0.0;
  }
}

// Weight (j, k) of a layer matrix: float or bfloat16.
inline double ReferenceWeight(const MatrixSpec& m, int j, int k) {
  const size_t at = static_cast<size_t>(j) * m.cols + k;
  if (m.quant_type == 0) return (*m.values)[at];
  const auto& b = *m.quantized_values;
  return FromUpperBits(static_cast<uint16_t>(b[2 * at] + 256 * b[2 * at + 1]));
}

// The concatenated input of features, in double precision.
inline std::vector<double> ReferenceConcat(const NetworkSpec& spec,
                                           const std::vector<FeatureItems>& features) {
  std::vector<int> offsets;
  int width = 0;
  for (const ChunkSpec& chunk : *spec.chunks) {
    offsets.push_back(width);
    width += chunk.num_features * chunk.embedding->cols;
  }
  std::vector<double> concat(width, 0.0);
  for (size_t c = 0; c < features.size(); ++c) {
    const MatrixSpec& m = *(*spec.chunks)[c].embedding;
    for (const FeatureItems::Item& item : features[c]) {
      const int id = static_cast<int>(item.value & 0xFFFFFFFF);
      const double w = item.type->is_continuous() ? ContinuousFeatureWeight(item.value) : 1.0;
      const int start = offsets[c] + m.cols * static_cast<int>(item.type->base());
      for (int k = 0; k < m.cols; ++k) concat[start + k] += w * ReferenceEmbeddingElement(m, id, k);
    }
  }
  return concat;
}

// The logits: y = bias + x · W per layer, with max(0, x) as the input of
// every layer after the first.
inline std::vector<double> ReferenceLogits(const NetworkSpec& spec,
                                           const std::vector<FeatureItems>& features) {
  std::vector<double> x = ReferenceConcat(spec, features);
  for (size_t i = 0; i < spec.layers->size(); ++i) {
    const LayerSpec& layer = (*spec.layers)[i];
    if (i > 0) {
      for (double& e : x) e = std::max(e, 0.0);
    }
    std::vector<double> y(layer.bias->values->begin(), layer.bias->values->end());
    for (size_t j = 0; j < x.size(); ++j) {
      for (size_t k = 0; k < y.size(); ++k) {
        y[k] += x[j] * ReferenceWeight(*layer.weights, static_cast<int>(j), static_cast<int>(k));
      }
    }
    x = y;
  }
  return x;
}

}  // namespace testing
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_TESTS_NETWORK_BUILDER_H_
