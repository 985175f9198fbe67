#include "tools/langid_model_writer/network-writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"

namespace langid_model_writer {
namespace {

using nlp_moriq::mobile::EmbeddingNetworkParamsFromFlatbuffer;

float FromUpperBits(uint16_t upper) {
  const uint32_t bits = static_cast<uint32_t>(upper) << 16;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Element k of row r of the stored matrix, read as the network engine reads
// it.
float Stored(const nlp_moriq::EmbeddingNetworkParams::Matrix& m, int r, int k) {
  const auto* bytes = static_cast<const uint8_t*>(m.elements);
  const size_t i = static_cast<size_t>(r) * m.cols + k;
  switch (m.quant_type) {
    case QuantizationType::NONE: {
      float v;
      std::memcpy(&v, bytes + 4 * i, 4);
      return v;
    }
    case QuantizationType::BFLOAT16:
      return FromUpperBits(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    case QuantizationType::UINT8:
      return FromUpperBits(m.scales[r]) * (static_cast<int>(bytes[i]) - 128);
    case QuantizationType::UINT4: {
      const uint8_t byte = bytes[i / 2];
      const int nibble = k % 2 == 0 ? byte >> 4 : byte & 0x0F;
      return FromUpperBits(m.scales[r]) * (16 * nibble - 120);
    }
  }
  return NAN;
}

TEST(WriteNetworkTest, StoresEachTypeWithinItsStep) {
  const std::vector<float> values = {0.5f, -1.0f, 0.25f, 0.0f, 3.0f, -0.75f, 1e-3f, 2.0f};
  // Largest error per type relative to the row's largest magnitude.
  const struct {
    QuantizationType type;
    double relative_error;
  } cases[] = {{QuantizationType::NONE, 0},
               {QuantizationType::BFLOAT16, 1.0 / 256},
               {QuantizationType::UINT8, 0.5 / 127 + 1.0 / 128},
               {QuantizationType::UINT4, 8.0 / 120 + 1.0 / 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // bfloat16 serves layer weights only; the others are embeddings.
    const bool layer = c.type == QuantizationType::BFLOAT16;
    NetworkValues network;
    const int input = layer ? 2 : 4;
    network.chunks.push_back(
        {{2, input, QuantizationType::NONE, std::vector<float>(2 * input, 0.0f)}, 1});
    if (!layer) network.chunks[0].embedding = {2, 4, c.type, values};
    network.layers.push_back({layer ? MatrixValues{2, 4, c.type, values}
                                    : MatrixValues{4, 4, QuantizationType::NONE,
                                                   std::vector<float>(16, 1.0f)},
                              {4, 1, QuantizationType::NONE, {0.5f, -0.5f, 0, 0}}});
    std::string error;
    const std::string bytes = WriteNetwork(network, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
    ASSERT_TRUE(params.valid());
    const auto m = layer ? params.GetSoftmaxMatrix() : params.GetEmbeddingMatrix(0);
    EXPECT_EQ(m.quant_type, c.type);
    for (int r = 0; r < 2; ++r) {
      double largest = 0;
      for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(double{values[r * 4 + k]}));
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(Stored(m, r, k), values[r * 4 + k], c.relative_error * largest)
            << "row " << r << " col " << k;
      }
    }
  }
}

TEST(WriteNetworkTest, RefusesInconsistentMatrices) {
  const struct {
    const char* name;
    MatrixValues matrix;
  } cases[] = {
      {"too few values", {2, 2, QuantizationType::NONE, {1, 2, 3}}},
      {"negative rows", {-1, 2, QuantizationType::NONE, {}}},
      {"odd UINT4 columns", {1, 3, QuantizationType::UINT4, {1, 2, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkValues network;
    network.chunks.push_back({c.matrix, 1});
    std::string error;
    EXPECT_TRUE(WriteNetwork(network, &error).empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(RoundToBfloat16Test, RoundsToNearestEven) {
  EXPECT_EQ(RoundToBfloat16(1.0f), 0x3F80);
  EXPECT_EQ(RoundToBfloat16(FromUpperBits(0x3F80) * (1 + 1.0f / 256)), 0x3F80);  // tie: even
  EXPECT_EQ(RoundToBfloat16(FromUpperBits(0x3F81) * (1 + 1.0f / 256)), 0x3F82);  // tie: even
  EXPECT_EQ(RoundToBfloat16(-2.0f), 0xC000);
}

}  // namespace
}  // namespace langid_model_writer
