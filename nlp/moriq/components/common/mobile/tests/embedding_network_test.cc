/*
 * Runs EmbeddingNetwork on small networks built in memory and checks what it computes and where it
 * stops. A NetworkSpec is turned into a byte buffer, the buffer is read as parameters, and the
 * network takes a pointer to them, so buffer and parameters must outlive the network. Results are
 * compared with a separate double-precision reference or with values worked out by hand. The death
 * tests run faulty networks or features in a child process and match the text logged before
 * SIGABRT. Types owns the feature types that the feature vectors point to, so it has to outlive
 * those vectors.
 */
#include "nlp/moriq/components/common/mobile/embedding-network.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"
#include "nlp/moriq/components/common/mobile/feature-types.h"
#include "nlp/moriq/components/common/mobile/tests/network_builder.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;
using testing::Bfloat16Matrix;
using testing::Bias;
using testing::BuildNetwork;
using testing::ChunkSpec;
using testing::FloatMatrix;
using testing::LayerSpec;
using testing::MatrixSpec;
using testing::NetworkSpec;
using testing::ReferenceConcat;
using testing::ReferenceLogits;
using testing::Uint4Matrix;
using testing::Uint8Matrix;
using testing::UpperBits;

// A network with its buffer and parameters, kept together because the
// parameters point into the buffer.
struct Built {
  // Members are initialised in declaration order, so bytes has to stay declared before params,
  // which reads it during construction.
  explicit Built(const NetworkSpec& s)
      : spec(s), bytes(BuildNetwork(s)), params(bytes.data(), bytes.size()) {}
  NetworkSpec spec;
  std::string bytes;
  EmbeddingNetworkParamsFromFlatbuffer params;
};

// Feature types that tests own; index i of a group has base i.
class Types {
 public:
  // Each call makes a new type, even for the same arguments. The flag only picks the name, so it
  // is the name that makes a type continuous or not.
  const FeatureType* Get(bool continuous, int base) {
    auto type = std::make_unique<NumericFeatureType>(continuous ? "continuous-t" : "plain-t", 1000);
    type->set_base(base);
    owned_.push_back(std::move(type));
    return owned_.back().get();
  }

 private:
  // Held by pointer so that the addresses handed out by Get stay valid when the vector grows and
  // moves its elements.
  std::vector<std::unique_ptr<FeatureType>> owned_;
};

// One embedding matrix: a row per feature id, and num_features places of cols values each in the
// network's input. A shape of 3 x 2 with 2 features adds 4 values to the input width.
struct ChunkShape {
  int rows;
  int cols;
  int num_features;
};

// A network of random weights: embeddings of embedding_type, hidden layers of
// the given widths and a softmax layer of `outputs`, layer weights of
// layer_type (NONE or BFLOAT16).
NetworkSpec RandomNetwork(std::mt19937& rng, const std::vector<ChunkShape>& chunks,
                          int embedding_type, const std::vector<int>& hidden, int outputs,
                          int layer_type) {
  std::uniform_real_distribution<float> weight(-1.0f, 1.0f);
  std::uniform_real_distribution<float> scale(0.005f, 0.1f);
  std::uniform_int_distribution<int> byte(0, 255);
  NetworkSpec spec;
  spec.chunks.emplace();
  int width = 0;
  for (const ChunkShape& shape : chunks) {
    const int n = shape.rows * shape.cols;
    std::vector<uint16_t> scales;
    // Each row has its own scale, kept as the upper 16 bits of a float.
    for (int r = 0; r < shape.rows; ++r) scales.push_back(UpperBits(scale(rng)));
    std::vector<float> floats;
    for (int i = 0; i < n; ++i) floats.push_back(weight(rng));
    // UINT4 packs two elements into a byte, so rows * cols must be even here: a 7 x 6 chunk has 42
    // elements in 21 bytes.
    std::vector<uint8_t> bytes(embedding_type == 2 ? n / 2 : n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
    MatrixSpec m;
    switch (embedding_type) {
      case 0:
        m = FloatMatrix(shape.rows, shape.cols, floats);
        m.scales = scales;  // keeps construction free of log lines
        break;
      case 1:
        m = Uint8Matrix(shape.rows, shape.cols, bytes, scales);
        break;
      case 2:
        m = Uint4Matrix(shape.rows, shape.cols, bytes, scales);
        break;
      default:
        m = Bfloat16Matrix(shape.rows, shape.cols, floats);
        m.scales = scales;
        break;
    }
    spec.chunks->push_back({m, shape.num_features});
    // After the loop this is the row count that the first layer needs. The shapes {5, 4, 1}, {3,
    // 2, 2} and {7, 6, 1} give 4 + 4 + 6 = 14.
    width += shape.cols * shape.num_features;
  }
  spec.layers.emplace();
  std::vector<int> sizes = hidden;
  // The softmax layer is simply the last entry, so one loop builds it along with the hidden
  // layers. With input width 14, hidden {6, 4} and 3 outputs the weights are 14 x 6, 6 x 4 and 4 x
  // 3.
  sizes.push_back(outputs);
  for (int size : sizes) {
    std::vector<float> w;
    for (int i = 0; i < width * size; ++i) w.push_back(weight(rng));
    std::vector<float> b;
    for (int i = 0; i < size; ++i) b.push_back(0.5f * weight(rng));
    spec.layers->push_back({layer_type == 0 ? FloatMatrix(width, size, w)
                                            : Bfloat16Matrix(width, size, w),
                            Bias(b)});
    // The outputs of this layer are the inputs of the next; without this step the matrices would
    // not chain.
    width = size;
  }
  return spec;
}

// For every chunk and feature position a few items with random ids and
// weights, one of them of a type that is not continuous.
std::vector<FeatureItems> RandomFeatures(std::mt19937& rng, const std::vector<ChunkShape>& chunks,
                                         Types& types) {
  std::uniform_real_distribution<float> weight(0.0f, 1.5f);
  std::vector<FeatureItems> features(chunks.size());
  for (size_t c = 0; c < chunks.size(); ++c) {
    // Both ends are inclusive, hence rows - 1: an id equal to the row count stops the process.
    std::uniform_int_distribution<int> id(0, chunks[c].rows - 1);
    for (int base = 0; base < chunks[c].num_features; ++base) {
      for (int k = 0; k < 3; ++k) {
        // Items 0 and 2 are continuous and item 1 is not, so its weight has to be ignored. All
        // three share a base and therefore add up in the same place of the input.
        features[c].Add(types.Get(k != 1, base),
                        ContinuousFeatureValue(static_cast<uint32_t>(id(rng)), weight(rng)));
      }
    }
  }
  return features;
}

// The tolerance has a fixed and a relative part: an expected value of 100 may be off by 0.002 +
// 0.001 = 0.003. A size mismatch leaves only this helper, and the calling test carries on.
void ExpectNear(const std::vector<float>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < actual.size(); ++k) {
    EXPECT_NEAR(actual[k], expected[k], 2e-3 + 1e-5 * std::fabs(expected[k])) << "output " << k;
  }
}

class EmbeddingNetworkTest : public base_logging::LogOutputTest {};

// Three embedding types, three depths and two layer types make 18 networks, each run on four
// random feature sets.
TEST_F(EmbeddingNetworkTest, LogitsMatchTheReferenceForEveryTypeAndDepth) {
  const std::vector<ChunkShape> chunks = {{5, 4, 1}, {3, 2, 2}, {7, 6, 1}};
  struct Case {
    int embedding_type;
    std::vector<int> hidden;
    int layer_type;
  };
  std::vector<Case> cases;
  // bfloat16 embeddings are refused when the parameters are read.
  for (int embedding_type = 0; embedding_type < 3; ++embedding_type) {
    for (const std::vector<int>& hidden : {std::vector<int>{}, {5}, {6, 4}}) {
      for (int layer_type : {0, 3}) cases.push_back({embedding_type, hidden, layer_type});
    }
  }
  // One generator feeds all cases in turn, so adding or moving a case changes the random weights
  // and features of the cases after it.
  std::mt19937 rng(20261221);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "embedding type " << c.embedding_type << ", "
                                      << c.hidden.size() << " hidden, layer type "
                                      << c.layer_type);
    const Built built(RandomNetwork(rng, chunks, c.embedding_type, c.hidden, 3, c.layer_type));
    // The network's constructor aborts on invalid parameters. Asserting first turns that into an
    // ordinary test failure instead of the loss of the whole process.
    ASSERT_TRUE(built.params.valid());
    const EmbeddingNetwork network(&built.params);
    Types types;
    for (int round = 0; round < 4; ++round) {
      const std::vector<FeatureItems> features = RandomFeatures(rng, chunks, types);
      // Starts with a stray element to show that the result replaces the vector's content and is
      // not appended or added to it.
      std::vector<float> logits = {42.0f};
      network.ComputeLogits(features, &logits);
      ExpectNear(logits, ReferenceLogits(built.spec, features));
      std::vector<float> concat;
      network.GatherEmbeddings(features, &concat);
      ExpectNear(concat, ReferenceConcat(built.spec, features));
    }
    // Neither reading valid parameters nor running the network may log anything.
    EXPECT_TRUE(android_log::Captured().empty());
  }
}

// The geometry of the identifier's network: five UINT4 chunks at offsets 0,
// 18, 36, 44 and 62, a bfloat16 hidden layer of 190 units and 110 outputs.
TEST_F(EmbeddingNetworkTest, LogitsMatchTheReferenceAtTheIdentifiersGeometry) {
  // The widths 18, 18, 8, 18 and 18 add up to an input of 80 values. Each offset is the sum of the
  // widths before it, for example 18 + 18 + 8 = 44 for the fourth chunk.
  const std::vector<ChunkShape> chunks = {
      {2300, 18, 1}, {11100, 18, 1}, {185, 8, 1}, {11100, 18, 1}, {2300, 18, 1}};
  std::mt19937 rng(5105);
  const Built built(RandomNetwork(rng, chunks, 2, {190}, 110, 3));
  ASSERT_TRUE(built.params.valid());
  const EmbeddingNetwork network(&built.params);
  Types types;
  for (int round = 0; round < 3; ++round) {
    const std::vector<FeatureItems> features = RandomFeatures(rng, chunks, types);
    std::vector<float> logits;
    network.ComputeLogits(features, &logits);
    ExpectNear(logits, ReferenceLogits(built.spec, features));
  }
  // One feature per chunk lands at the chunk's offset.
  const std::vector<int> offsets = {0, 18, 36, 44, 62};
  for (size_t c = 0; c < chunks.size(); ++c) {
    SCOPED_TRACE(c);
    // The vectors of the other chunks stay empty, so their places in the input must remain 0 and
    // any value written at a wrong offset shows up.
    std::vector<FeatureItems> features(chunks.size());
    features[c].Add(types.Get(true, 0), ContinuousFeatureValue(0, 1.0f));
    std::vector<float> concat;
    network.GatherEmbeddings(features, &concat);
    ASSERT_EQ(concat.size(), 80u);
    for (int k = 0; k < 80; ++k) {
      // For the third chunk this holds for k from 36 to 43; 44 already belongs to the next one.
      const bool inside = k >= offsets[c] && k < offsets[c] + chunks[c].cols;
      // UINT4 elements are odd multiples of 8 times the scale: never 0.
      EXPECT_EQ(concat[k] != 0.0f, inside) << k;
    }
  }
}

// One chunk of one matrix and a softmax layer that passes the input through.
NetworkSpec OneChunk(const MatrixSpec& embedding, int num_features = 1) {
  // With identity weights and zero biases the logits equal the concatenated input. Negative values
  // come through as well, because the only layer is the softmax layer and nothing before it clips
  // them.
  NetworkSpec spec;
  spec.chunks = std::vector<ChunkSpec>{{embedding, num_features}};
  const int width = embedding.cols * num_features;
  std::vector<float> identity(width * width, 0.0f);
  for (int i = 0; i < width; ++i) identity[i * width + i] = 1.0f;
  spec.layers = std::vector<LayerSpec>{
      {FloatMatrix(width, width, identity), Bias(std::vector<float>(width, 0.0f))}};
  return spec;
}

// The sign bit is 0, the exponent field is 120 and the mantissa is 0, which gives 2^(120 - 127).
constexpr uint16_t kOneOver128 = 0x3C00;  // the upper bits of 2^-7

// The scales that count, the feature weights and the matrix values are short binary fractions, so
// the sums are exact and can be compared with plain equality.
TEST_F(EmbeddingNetworkTest, DequantisedRowsAddExactly) {
  Types types;
  const FeatureType* continuous = types.Get(true, 0);
  const FeatureType* second = types.Get(true, 1);
  const FeatureType* plain = types.Get(false, 0);
  MatrixSpec floats = FloatMatrix(2, 2, {1.0f, 2.0f, -3.0f, 0.5f});
  // Zero scales would wipe out the matrix if they were applied. The expected values below show
  // that float rows are read unscaled.
  floats.scales = std::vector<uint16_t>{0, 0};
  struct Case {
    const char* name;
    MatrixSpec embedding;
    int num_features;
    std::vector<std::pair<const FeatureType*, int64_t>> items;
    std::vector<float> concat;
  };
  // UINT8 q stands for (q - 128) * scale and UINT4 q for (16 * q + 8 - 128) * scale, each times
  // the feature weight. Nibble 0 gives -120 / 128 = -0.9375; nibble 8 with weight 2 gives 8 / 128
  // * 2 = 0.125. In the summing case the rows (1, 2) and (-3, 0.5) with weights 0.5 and 2 give
  // (0.5 - 6, 1 + 1) = (-5.5, 2). With two places, base 1 writes to elements 2 and 3.
  const std::vector<Case> cases = {
      {"UINT4 0x0F", Uint4Matrix(1, 2, {0x0F}, {kOneOver128}), 1,
       {{continuous, ContinuousFeatureValue(0, 1.0f)}}, {-0.9375f, 0.9375f}},
      {"UINT4 high nibble first", Uint4Matrix(1, 4, {0x80, 0x7F}, {kOneOver128}), 1,
       {{continuous, ContinuousFeatureValue(0, 2.0f)}}, {0.125f, -1.875f, -0.125f, 1.875f}},
      {"UINT8 128 is 0", Uint8Matrix(1, 3, {128, 129, 0}, {kOneOver128}), 1,
       {{continuous, ContinuousFeatureValue(0, 1.0f)}}, {0.0f, 0.0078125f, -1.0f}},
      {"UINT8 scale of the feature's row", Uint8Matrix(2, 1, {130, 130}, {kOneOver128, 0x3F80}),
       1, {{continuous, ContinuousFeatureValue(1, 0.5f)}}, {1.0f}},
      {"weights scale and sum", floats, 1,
       {{continuous, ContinuousFeatureValue(0, 0.5f)}, {continuous, ContinuousFeatureValue(1, 2.0f)}},
       {-5.5f, 2.0f}},
      {"discrete type ignores the weight", floats, 1,
       {{plain, ContinuousFeatureValue(1, 0.5f)}}, {-3.0f, 0.5f}},
      {"base selects the place", floats, 2,
       {{second, ContinuousFeatureValue(0, 1.0f)}, {continuous, ContinuousFeatureValue(1, 1.0f)}},
       {-3.0f, 0.5f, 1.0f, 2.0f}},
      {"no items", floats, 2, {}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built built(OneChunk(c.embedding, c.num_features));
    ASSERT_TRUE(built.params.valid());
    const EmbeddingNetwork network(&built.params);
    std::vector<FeatureItems> features(1);
    for (const auto& [type, value] : c.items) features[0].Add(type, value);
    // Whatever the vector held before is replaced.
    std::vector<float> concat(7, 99.0f);
    network.GatherEmbeddings(features, &concat);
    EXPECT_EQ(concat, c.concat);
    std::vector<float> logits;
    network.ComputeLogits(features, &logits);
    // The pass-through layer makes the same expected values serve for the logits.
    EXPECT_EQ(logits, c.concat);
  }
}

// A chunk without a feature vector leaves zeros in its part of the input. The opposite case, more
// vectors than chunks, is fatal.
TEST_F(EmbeddingNetworkTest, FewerFeatureVectorsThanChunksReadTheFirstChunks) {
  std::mt19937 rng(7);
  const std::vector<ChunkShape> chunks = {{3, 2, 1}, {3, 2, 1}};
  const Built built(RandomNetwork(rng, chunks, 1, {}, 2, 0));
  const EmbeddingNetwork network(&built.params);
  Types types;
  std::vector<FeatureItems> features(1);
  // Id 2 is the last row of the 3 x 2 matrix; it fills input elements 0 and 1, while 2 and 3
  // belong to the second chunk.
  features[0].Add(types.Get(true, 0), ContinuousFeatureValue(2, 1.0f));
  std::vector<float> logits;
  network.ComputeLogits(features, &logits);
  ExpectNear(logits, ReferenceLogits(built.spec, features));
  // With no vectors at all the whole input is 0, and the previous logits must be overwritten.
  network.ComputeLogits({}, &logits);
  ExpectNear(logits, ReferenceLogits(built.spec, {}));
}

// Input (-2, 3). Without a hidden layer the softmax layer reads both values;
// after an identity hidden layer the negative one is dropped.
TEST_F(EmbeddingNetworkTest, OnlyLayersAfterTheFirstDropValuesThatAreNotPositive) {
  MatrixSpec row = FloatMatrix(1, 2, {-2.0f, 3.0f});
  row.scales = std::vector<uint16_t>{0};
  const LayerSpec sum{FloatMatrix(2, 1, {1.0f, 1.0f}), Bias({0.5f})};
  const LayerSpec identity{FloatMatrix(2, 2, {1.0f, 0.0f, 0.0f, 1.0f}), Bias({0.0f, 0.0f})};
  // The bias of -4 turns (-2, 3) into (-2, -1). The next layer drops both values, so only the
  // softmax bias of 0.5 is left.
  const LayerSpec bfloat16_identity{Bfloat16Matrix(2, 2, {1.0f, 0.0f, 0.0f, 1.0f}),
                                    Bias({0.0f, -4.0f})};
  struct Case {
    const char* name;
    std::vector<LayerSpec> layers;
    float logit;
  };
  // The softmax layer alone gives -2 + 3 + 0.5 = 1.5. Once a hidden layer comes before it, -2
  // counts as 0 and the result is 0 + 3 + 0.5 = 3.5; a second identity layer changes nothing more.
  const std::vector<Case> cases = {
      {"softmax only", {sum}, 1.5f},
      {"one hidden layer", {identity, sum}, 3.5f},
      {"hidden value made negative by its bias", {bfloat16_identity, sum}, 0.5f},
      {"two hidden layers", {identity, identity, sum}, 3.5f},
  };
  Types types;
  std::vector<FeatureItems> features(1);
  features[0].Add(types.Get(true, 0), ContinuousFeatureValue(0, 1.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkSpec spec;
    spec.chunks = std::vector<ChunkSpec>{{row, 1}};
    spec.layers = c.layers;
    const Built built(spec);
    ASSERT_TRUE(built.params.valid());
    const EmbeddingNetwork network(&built.params);
    std::vector<float> logits;
    network.ComputeLogits(features, &logits);
    EXPECT_THAT(logits, ElementsAre(c.logit));
  }
}

// A zero input reduces the hidden layer to its biases, so the expected logits can be worked out
// here without ReferenceLogits.
TEST_F(EmbeddingNetworkTest, EmptyFeaturesGiveTheLayersOnZeros) {
  std::mt19937 rng(11);
  const std::vector<ChunkShape> chunks = {{4, 4, 1}, {2, 2, 1}};
  const Built built(RandomNetwork(rng, chunks, 2, {5}, 3, 3));
  const EmbeddingNetwork network(&built.params);
  std::vector<float> logits;
  network.ComputeLogits(std::vector<FeatureItems>(2), &logits);
  // softmax bias + relu(hidden bias) · softmax weights
  const LayerSpec& hidden = (*built.spec.layers)[0];
  const LayerSpec& softmax = (*built.spec.layers)[1];
  // Starts from the softmax biases and adds the contribution of each hidden unit. A unit with bias
  // -0.2 adds nothing, one with bias 0.3 adds 0.3 times its row of softmax weights.
  std::vector<double> expected(softmax.bias->values->begin(), softmax.bias->values->end());
  for (int j = 0; j < 5; ++j) {
    const double h = std::max(0.0, static_cast<double>((*hidden.bias->values)[j]));
    for (int k = 0; k < 3; ++k) expected[k] += h * testing::ReferenceWeight(*softmax.weights, j, k);
  }
  ExpectNear(logits, expected);
}

// Parameters whose readers answer what no stored network can.
class UnknownEmbeddingType : public EmbeddingNetworkParamsFromFlatbuffer {
 public:
  using EmbeddingNetworkParamsFromFlatbuffer::EmbeddingNetworkParamsFromFlatbuffer;
  // The base constructor cannot reach this override, because virtual calls made during
  // construction resolve to the base's own version. The parameters therefore pass validation with
  // their stored type, and the network is the first to see 7.
  QuantizationType embedding_quant_type(int) const override {
    return static_cast<QuantizationType>(7);
  }
};

class NoHiddenBiases : public EmbeddingNetworkParamsFromFlatbuffer {
 public:
  using EmbeddingNetworkParamsFromFlatbuffer::EmbeddingNetworkParamsFromFlatbuffer;
  // The buffer still holds a bias for every hidden layer; only the count reported to the network
  // disagrees with hidden_size().
  int hidden_bias_size() const override { return 0; }
};

using EmbeddingNetworkDeathTest = EmbeddingNetworkTest;

// Chunks UINT8 5 x 4 once and UINT4 3 x 2 twice (input width 8), then the
// given layers; building it logs nothing.
NetworkSpec DeathSpec(std::vector<LayerSpec> layers) {
  // The first layer passed in needs 8 rows to fit the input. The figures in the expected messages
  // of the death tests come from these shapes: 5 and 3 rows, places of 4 and 2 values.
  NetworkSpec spec;
  spec.chunks = std::vector<ChunkSpec>{
      {Uint8Matrix(5, 4, std::vector<uint8_t>(20, 1), std::vector<uint16_t>(5, kOneOver128)), 1},
      {Uint4Matrix(3, 2, {1, 2, 3}, {kOneOver128, kOneOver128, kOneOver128}), 2}};
  spec.layers = std::move(layers);
  return spec;
}

const LayerSpec kSoftmax8x2{FloatMatrix(8, 2, std::vector<float>(16, 1.0f)), Bias({0.0f, 0.0f})};

// GoogleTest runs suites whose names end in DeathTest ahead of the others. The expected texts
// include the position of each check in embedding-network.cc, so moving a check there means
// updating them here.
TEST_F(EmbeddingNetworkDeathTest, ConstructionStopsOnNetworksItCannotRun) {
  // A bias has to be a column with one value per output. Here the three values form a 1 x 3 row,
  // so the column count in the message is 3.
  const LayerSpec hidden_row_bias{FloatMatrix(8, 3, std::vector<float>(24, 1.0f)),
                                  FloatMatrix(1, 3, {0.0f, 0.0f, 0.0f})};
  const LayerSpec softmax_row_bias{FloatMatrix(8, 2, std::vector<float>(16, 1.0f)),
                                   FloatMatrix(1, 2, {0.0f, 0.0f})};
  const LayerSpec hidden8x3{FloatMatrix(8, 3, std::vector<float>(24, 1.0f)), Bias({0, 0, 0})};
  const LayerSpec softmax3x2{FloatMatrix(3, 2, std::vector<float>(6, 1.0f)), Bias({0, 0})};
  struct Case {
    const char* name;
    // Wrapped in a function so that the network is built inside EXPECT_EXIT, in the child process,
    // and its abort does not end the test itself.
    std::function<void()> build;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no layers",
       [] {
         const Built b(DeathSpec({}));
         EmbeddingNetwork network(&b.params);
       },
       "embedding-network.cc:297 Check failed: model_->HasSoftmax() "},
      {"hidden bias as a row",
       [&] {
         const Built b(DeathSpec({hidden_row_bias, softmax3x2}));
         EmbeddingNetwork network(&b.params);
       },
       "embedding-network.cc:292 Check failed: 1 == bias.cols (1 vs. 3) "},
      {"softmax bias as a row",
       [&] {
         const Built b(DeathSpec({softmax_row_bias}));
         EmbeddingNetwork network(&b.params);
       },
       "embedding-network.cc:301 Check failed: 1 == softmax_bias.cols (1 vs. 2) "},
      {"unknown embedding type",
       [] {
         // Built creates the plain parameter class, so the buffer for a subclass is held here and
         // must be declared before the parameters that read it.
         const std::string bytes = BuildNetwork(DeathSpec({kSoftmax8x2}));
         const UnknownEmbeddingType params(bytes.data(), bytes.size());
         EmbeddingNetwork network(&params);
       },
       "embedding-network.cc:30 Unknown quant type: 7"},
      {"hidden layers without biases",
       [&] {
         const std::string bytes = BuildNetwork(DeathSpec({hidden8x3, softmax3x2}));
         const NoHiddenBiases params(bytes.data(), bytes.size());
         EmbeddingNetwork network(&params);
       },
       "embedding-network.cc:287 Check failed: model_->hidden_size() == "
       "model_->hidden_bias_size() (1 vs. 0) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.build(), KilledBySignal(SIGABRT), base_logging::FatalOutput(c.line));
  }
}

TEST_F(EmbeddingNetworkDeathTest, ConstructionStopsOnInvalidParametersAndBadWidths) {
  struct Case {
    const char* name;
    NetworkSpec spec;
    std::string text;
  };
  // Two columns times 1500000000 features make 3000000000, beyond a 32-bit int, and the second
  // chunk brings the sum back to 0. A check of the final width alone would accept this, so the
  // limit has to be applied after each chunk.
  NetworkSpec wide;
  wide.chunks = std::vector<ChunkSpec>{{Uint8Matrix(1, 2, {1, 2}, {kOneOver128}), 1500000000},
                                       {Uint8Matrix(1, 2, {1, 2}, {kOneOver128}), -1500000000}};
  // Zero rows match the final input width of 0, so the layer shape gives no other reason for
  // refusal.
  wide.layers = std::vector<LayerSpec>{{FloatMatrix(0, 1, {}), Bias({0.0f})}};
  // With counts of -1 and 1 the widths are -2 and 2. They again add up to 0, which leaves the
  // negative count as the only defect.
  NetworkSpec negative = wide;
  (*negative.chunks)[0].num_features = -1;
  (*negative.chunks)[1].num_features = 1;
  // The first chunk is UINT8 and cannot be read without scales, so losing them makes the
  // parameters invalid.
  NetworkSpec invalid = DeathSpec({kSoftmax8x2});
  (*invalid.chunks)[0].embedding->scales.reset();
  const std::vector<Case> cases = {
      // Refused when the parameters are read, so the network stops on them.
      {"input width beyond int", wide,
       "Input width 3000000000 after input chunk #0 exceeds 2147483647\n"},
      {"negative input width", negative, "Negative feature count -1 of input chunk #0\n"},
      {"invalid parameters", invalid, "Check failed: model_->valid() \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          const Built b(c.spec);
          EmbeddingNetwork network(&b.params);
        },
        KilledBySignal(SIGABRT), HasSubstr(c.text));
  }
}

TEST_F(EmbeddingNetworkDeathTest, FeaturesOutsideTheirMatrixOrPlaceAreFatal) {
  const Built built(DeathSpec({kSoftmax8x2}));
  // Built once in the parent process, since the network is valid; only the calls to ComputeLogits
  // run in a child.
  const EmbeddingNetwork network(&built.params);
  Types types;
  // Returns a vector for both chunks, with a single item in the given one, so that the item is the
  // only possible cause of the stop.
  auto one = [&](size_t chunk, const FeatureType* type, int64_t value) {
    std::vector<FeatureItems> features(2);
    features[chunk].Add(type, value);
    return features;
  };
  struct Case {
    const char* name;
    std::vector<FeatureItems> features;
    std::string line;
  };
  // A place starts at the chunk's offset plus base times its width and must end within the input
  // of 8. Base 2 in the first chunk ends at 0 + 2 * 4 + 4 = 12, in the second at 4 + 2 * 2 + 2 =
  // 10. The low 32 bits of a continuous value are read as a signed id, so 0x80000000 becomes
  // -2147483648.
  const std::vector<Case> cases = {
      {"id at the row count", one(0, types.Get(true, 0), ContinuousFeatureValue(5, 1.0f)),
       "embedding-network.cc:174 Check failed: feature_id < embedding_matrix.rows (5 vs. 5) "},
      {"negative id", one(1, types.Get(false, 0), -1),
       "embedding-network.cc:173 Check failed: feature_id >= 0 (-1 vs. 0) "},
      {"negative id in the low bits", one(0, types.Get(true, 0), ContinuousFeatureValue(0x80000000u, 1.0f)),
       "embedding-network.cc:173 Check failed: feature_id >= 0 (-2147483648 vs. 0) "},
      {"base past the input", one(0, types.Get(true, 2), ContinuousFeatureValue(0, 1.0f)),
       "embedding-network.cc:152 Check failed: feature_offset + embedding_dim <= "
       "concat->size() (12 vs. 8) "},
      {"base past the last chunk", one(1, types.Get(true, 2), ContinuousFeatureValue(0, 1.0f)),
       "embedding-network.cc:152 Check failed: feature_offset + embedding_dim <= "
       "concat->size() (10 vs. 8) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> logits;
    EXPECT_EXIT(network.ComputeLogits(c.features, &logits), KilledBySignal(SIGABRT),
                base_logging::FatalOutput(c.line));
  }

  // Checks of this system's own: a base below 0 would write before the
  // vector, a vector without a chunk would read a matrix that is not there.
  std::vector<float> logits;
  EXPECT_EXIT(network.ComputeLogits(one(1, types.Get(true, -1), 0), &logits),
              KilledBySignal(SIGABRT),
              HasSubstr("Check failed: base >= 0 (-1 vs. 0) Negative base of feature type "
                        "continuous-t\n"));
  // Three empty vectors are enough to stop it: the number of vectors is checked, whatever they
  // contain.
  EXPECT_EXIT(network.ComputeLogits(std::vector<FeatureItems>(3), &logits),
              KilledBySignal(SIGABRT),
              HasSubstr("Check failed: features.size() <= embedding_matrices_.size() (3 vs. 2) \n"));
}

// Layer views carry no scales, so quantised layer weights never pass
// validation; these parameters report a quantised type only once validated.
class Uint8Softmax : public EmbeddingNetworkParamsFromFlatbuffer {
 public:
  using EmbeddingNetworkParamsFromFlatbuffer::EmbeddingNetworkParamsFromFlatbuffer;
  QuantizationType softmax_quant_type() const override { return QuantizationType::UINT8; }
};

class Uint4Hidden : public EmbeddingNetworkParamsFromFlatbuffer {
 public:
  using EmbeddingNetworkParamsFromFlatbuffer::EmbeddingNetworkParamsFromFlatbuffer;
  // Applies to every hidden layer, so the first one that runs stops the process before the softmax
  // layer is reached.
  QuantizationType hidden_quant_type(int) const override { return QuantizationType::UINT4; }
};

// Unlike the earlier death tests, construction succeeds here; the weight type is rejected only
// when a layer is computed.
TEST_F(EmbeddingNetworkDeathTest, QuantisedLayerWeightsAreFatalWhenRun) {
  const LayerSpec hidden8x2{FloatMatrix(8, 2, std::vector<float>(16, 1.0f)), Bias({0.0f, 0.0f})};
  const LayerSpec softmax2x2{FloatMatrix(2, 2, {1, 0, 0, 1}), Bias({0.0f, 0.0f})};
  // The parameter objects below point into these strings, so both must live until the end of the
  // test.
  const std::string softmax_only = BuildNetwork(DeathSpec({kSoftmax8x2}));
  const std::string with_hidden = BuildNetwork(DeathSpec({hidden8x2, softmax2x2}));
  const Uint8Softmax uint8_softmax(softmax_only.data(), softmax_only.size());
  const Uint4Hidden uint4_hidden(with_hidden.data(), with_hidden.size());
  struct Case {
    const char* name;
    const EmbeddingNetworkParams* params;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"UINT8 softmax", &uint8_softmax,
       "embedding-network.cc:126 Unsupported weights quantization type: 1"},
      {"UINT4 hidden layer", &uint4_hidden,
       "embedding-network.cc:126 Unsupported weights quantization type: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.params->valid());
    const EmbeddingNetwork network(c.params);
    std::vector<float> logits;
    // Empty features suffice, because the layers are computed even when the input is all zeros.
    EXPECT_EXIT(network.ComputeLogits(std::vector<FeatureItems>(2), &logits),
                KilledBySignal(SIGABRT), base_logging::FatalOutput(c.line));
  }
}

// Here the quantised type is stored in the buffer itself, so it is caught while the parameters are
// read and no network is built.
TEST_F(EmbeddingNetworkTest, QuantisedLayerWeightsFailValidation) {
  // The shape fits the input width of 8 and there is one scale per row, yet the logged reason is
  // missing scales, since the view of a layer does not pass them on.
  const LayerSpec uint8_softmax{
      Uint8Matrix(8, 2, std::vector<uint8_t>(16, 1), std::vector<uint16_t>(8, kOneOver128)),
      Bias({0.0f, 0.0f})};
  const std::string bytes = BuildNetwork(DeathSpec({uint8_softmax}));
  // Drops anything logged while the buffer was built, so the exact match below sees only what the
  // parameter constructor writes.
  android_log::Clear();
  const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
  EXPECT_FALSE(params.valid());
  // Two entries in this order: first the reason found in the matrix, then the name of the matrix
  // that was refused.
  EXPECT_THAT(
      android_log::Captured(),
      ElementsAre(
          android_log::Entry{6, "native",
                             "embedding-network-params-from-flatbuffer.cc:39 Quantization type 1; "
                             "but no quantization scales\n"},
          android_log::Entry{6, "native",
                             "embedding-network-params-from-flatbuffer.cc:224 Bad weights matrix "
                             "for softmax\n"}));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
