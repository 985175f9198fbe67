#include "tools/langid_model_writer/network-writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "flatbuffers/flatbuffers.h"
#include "nlp/moriq/components/common/mobile/embedding-network_generated.h"

namespace langid_model_writer {
namespace {

namespace fbs = nlp_moriq::mobile::fbs;

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromUpperBits(uint16_t upper) {
  const uint32_t bits = static_cast<uint32_t>(upper) << 16;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The smallest stored scale (upper 16 bits of a positive float) not below
// wanted; 0 for a row of zeros, which then stores exact zeros.
uint16_t ScaleAtLeast(float wanted) {
  if (!(wanted > 0)) return 0;
  uint16_t upper = static_cast<uint16_t>(Bits(wanted) >> 16);
  if (FromUpperBits(upper) < wanted) ++upper;
  return upper;
}

float MaxMagnitude(const float* row, int cols) {
  float largest = 0;
  for (int k = 0; k < cols; ++k) largest = std::max(largest, std::fabs(row[k]));
  return largest;
}

struct Stored {
  std::vector<uint8_t> quantized;
  std::vector<uint16_t> scales;
};

Stored Quantize(const MatrixValues& matrix) {
  Stored stored;
  for (int r = 0; r < matrix.rows; ++r) {
    const float* row = matrix.values.data() + static_cast<size_t>(r) * matrix.cols;
    const float largest = MaxMagnitude(row, matrix.cols);
    if (matrix.type == QuantizationType::UINT8) {
      const uint16_t scale = ScaleAtLeast(largest / 127.0f);
      stored.scales.push_back(scale);
      for (int k = 0; k < matrix.cols; ++k) {
        const long q = scale == 0 ? 128 : std::lround(row[k] / FromUpperBits(scale)) + 128;
        stored.quantized.push_back(static_cast<uint8_t>(std::clamp(q, 0L, 255L)));
      }
    } else {
      const uint16_t scale = ScaleAtLeast(largest / 120.0f);
      stored.scales.push_back(scale);
      for (int k = 0; k < matrix.cols; k += 2) {
        uint8_t byte = 0;
        for (int half = 0; half < 2; ++half) {
          const float v = scale == 0 ? 0.0f : row[k + half] / FromUpperBits(scale);
          const long nibble = std::clamp(std::lround((v + 120.0f) / 16.0f), 0L, 15L);
          byte = static_cast<uint8_t>(byte | (nibble << (half == 0 ? 4 : 0)));
        }
        stored.quantized.push_back(byte);
      }
    }
  }
  return stored;
}

bool CheckGeometry(const MatrixValues& matrix, std::string* error) {
  if (matrix.rows < 0 || matrix.cols < 0) {
    *error = "negative matrix geometry";
    return false;
  }
  if (static_cast<uint64_t>(matrix.rows) * static_cast<uint64_t>(matrix.cols) !=
      matrix.values.size()) {
    *error = "a " + std::to_string(matrix.rows) + " x " + std::to_string(matrix.cols) +
             " matrix given " + std::to_string(matrix.values.size()) + " values";
    return false;
  }
  if (matrix.type == QuantizationType::UINT4 && matrix.cols % 2 != 0) {
    *error = "UINT4 matrix with an odd number of columns";
    return false;
  }
  return true;
}

flatbuffers::Offset<fbs::Matrix> AddMatrix(flatbuffers::FlatBufferBuilder& builder,
                                           const MatrixValues& matrix) {
  flatbuffers::Offset<flatbuffers::Vector<float>> values;
  flatbuffers::Offset<flatbuffers::Vector<uint8_t>> quantized;
  flatbuffers::Offset<flatbuffers::Vector<uint16_t>> scales;
  switch (matrix.type) {
    case QuantizationType::NONE:
      values = builder.CreateVector(matrix.values);
      break;
    case QuantizationType::BFLOAT16: {
      std::vector<uint8_t> bytes;
      for (float v : matrix.values) {
        const uint16_t upper = RoundToBfloat16(v);
        bytes.push_back(static_cast<uint8_t>(upper & 0xFF));
        bytes.push_back(static_cast<uint8_t>(upper >> 8));
      }
      quantized = builder.CreateVector(bytes);
      break;
    }
    case QuantizationType::UINT8:
    case QuantizationType::UINT4: {
      const Stored stored = Quantize(matrix);
      quantized = builder.CreateVector(stored.quantized);
      scales = builder.CreateVector(stored.scales);
      break;
    }
  }
  return fbs::CreateMatrix(builder, matrix.rows, matrix.cols,
                           static_cast<fbs::QuantizationType>(matrix.type), values, quantized,
                           scales);
}

}  // namespace

uint16_t RoundToBfloat16(float value) {
  const uint32_t bits = Bits(value);
  if (std::isnan(value)) return static_cast<uint16_t>((bits >> 16) | 0x40);
  const uint32_t rounded = bits + 0x7FFF + ((bits >> 16) & 1);
  return static_cast<uint16_t>(rounded >> 16);
}

std::string WriteNetwork(const NetworkValues& network, std::string* error) {
  for (const ChunkValues& chunk : network.chunks) {
    if (!CheckGeometry(chunk.embedding, error)) return std::string();
  }
  for (const LayerValues& layer : network.layers) {
    if (!CheckGeometry(layer.weights, error) || !CheckGeometry(layer.bias, error)) {
      return std::string();
    }
  }
  flatbuffers::FlatBufferBuilder builder;
  std::vector<flatbuffers::Offset<fbs::InputChunk>> chunks;
  for (const ChunkValues& chunk : network.chunks) {
    const auto embedding = AddMatrix(builder, chunk.embedding);
    chunks.push_back(fbs::CreateInputChunk(builder, embedding, chunk.num_features));
  }
  std::vector<flatbuffers::Offset<fbs::NetworkLayer>> layers;
  for (const LayerValues& layer : network.layers) {
    const auto weights = AddMatrix(builder, layer.weights);
    const auto bias = AddMatrix(builder, layer.bias);
    layers.push_back(fbs::CreateNetworkLayer(builder, weights, bias));
  }
  const auto root =
      fbs::CreateEmbeddingNetwork(builder, builder.CreateVector(chunks), builder.CreateVector(layers));
  fbs::FinishEmbeddingNetworkBuffer(builder, root);
  return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

}  // namespace langid_model_writer
