/*
 * Checks that network parameters read from a flatbuffer are validated on construction and then
 * served as pointers into the caller's bytes. Most tests describe a network as a NetworkSpec,
 * serialise it with BuildNetwork, construct the reader over those bytes and compare both its
 * answers and the exact log lines. The log is cleared just before the step under test, so that
 * only its own lines are compared. Two further groups fix the order of the interface's virtual
 * functions and the fatal checks of the matrix getters.
 */
#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/common/mobile/parameter-context.h"
#include "nlp/moriq/components/common/mobile/tests/network_builder.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using ::testing::ElementsAreArray;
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
using testing::Uint4Matrix;
using testing::Uint8Matrix;

// ERROR lines of the implementation file, as the Android log receives them.
std::vector<android_log::Entry> Lines(const std::vector<std::string>& texts) {
  std::vector<android_log::Entry> entries;
  for (const std::string& text : texts) {
    // Each text begins with the reported source line, so "82 UINT4..." becomes
    // "embedding-network-params-from-flatbuffer.cc:82 UINT4...". A change to a reported line
    // number must be repeated in the expectations. Priority 6 is the Android ERROR level.
    entries.push_back({6, "native", "embedding-network-params-from-flatbuffer.cc:" + text + "\n"});
  }
  return entries;
}

std::vector<float> Floats(int n, float start) {
  std::vector<float> v;
  // Quarter steps are exact in binary floating point for the small values used here: Floats(4,
  // 1.0f) gives 1, 1.25, 1.5 and 1.75.
  for (int i = 0; i < n; ++i) v.push_back(start + 0.25f * i);
  return v;
}

// Two chunks (UINT4 3 x 4 once, UINT8 2 x 2 twice: input width 8), a bfloat16
// hidden layer of 3 units and a float softmax layer of 2. Reading it logs
// nothing.
NetworkSpec GoodSpec() {
  // The sizes depend on each other. The input width is 4 * 1 + 2 * 2 = 8, which the hidden weights
  // need as their rows; their 3 columns set the hidden bias length and the softmax rows. Each
  // quantized matrix has one scale per row, and the UINT4 one packs its 12 values into 6 bytes.
  NetworkSpec spec;
  spec.chunks = std::vector<ChunkSpec>{
      {Uint4Matrix(3, 4, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}, {0x3C00, 0x3D00, 0x3E00}), 1},
      {Uint8Matrix(2, 2, {1, 2, 3, 4}, {0x3F80, 0x4000}), 2}};
  spec.layers = std::vector<LayerSpec>{
      {Bfloat16Matrix(8, 3, Floats(24, -2.0f)), Bias({0.5f, -0.5f, 1.0f})},
      {FloatMatrix(3, 2, Floats(6, -1.0f)), Bias({0.25f, 0.75f})}};
  return spec;
}

// Keeps standard error captured while a test body runs. The captured text is dropped; the tests
// that check log lines read them from the Android log.
class EmbeddingNetworkParamsTest : public base_logging::LogOutputTest {
 protected:
  void SetUp() override {
    LogOutputTest::SetUp();
    StartStderrCapture();
  }
  void TearDown() override { StopStderrCapture(); }
};

// One edit of the good network with the outcome it must have. A valid network can still have
// expected lines, as the float embedding without scales shows.
struct ValidationCase {
  const char* name;
  // Edits the specification before it is serialised, so a case can describe a network whose sizes
  // and stored data disagree.
  std::function<void(NetworkSpec&)> change;
  bool valid;
  std::vector<std::string> lines;
};

// Both helpers dereference optional parts, so they may be used only while the chunks, the
// embedding or the layers they reach are present.
MatrixSpec& Embedding(NetworkSpec& s, int i) { return *(*s.chunks)[i].embedding; }
LayerSpec& Layer(NetworkSpec& s, int i) { return (*s.layers)[i]; }

// Validation stops at the first bad matrix or layer, and the last line of a refused case names it.
TEST_F(EmbeddingNetworkParamsTest, ValidationLogsEachProblemAndRefusesTheNetwork) {
  // Repeated lines come from separate readers that each meet the same absent table. A missing
  // embedding is logged five times, matching its rows, columns, type, weights and scales; missing
  // layer weights four times, having no scales reader; and a missing bias three times. The absent
  // elements then cause the refusal.
  const std::vector<ValidationCase> cases = {
      {"complete", [](NetworkSpec&) {}, true, {}},
      {"odd UINT4 cols",
       [](NetworkSpec& s) {
         Embedding(s, 0).cols = 17;
         // 3 rows of 17 values are 51 half-bytes, or 26 bytes rounded up. With enough storage
         // present, the odd column count is the problem that gets reported.
         Embedding(s, 0).quantized_values->resize(26);
       },
       false,
       {"82 UINT4 doesn't work with odd #cols17", "197 Bad embedding matrix #0"}},
      {"UINT4 without scales", [](NetworkSpec& s) { Embedding(s, 0).scales.reset(); }, false,
       {"370 nullptr scales", "39 Quantization type 2; but no quantization scales",
        "197 Bad embedding matrix #0"}},
      {"UINT8 without scales", [](NetworkSpec& s) { Embedding(s, 1).scales.reset(); }, false,
       {"370 nullptr scales", "39 Quantization type 1; but no quantization scales",
        "197 Bad embedding matrix #1"}},
      {"scales beyond the buffer",
       [](NetworkSpec& s) {
         // The matrix now claims 100000 scales while two are stored. The scales are checked before
         // the elements, so no line about elements follows.
         Embedding(s, 1).rows = 100000;
       },
       false, {"47 quantization scales not fully inside bytes", "197 Bad embedding matrix #1"}},
      {"negative rows", [](NetworkSpec& s) { Embedding(s, 1).rows = -2; }, false,
       {"59 Wrong matrix geometry: -2 x 2", "197 Bad embedding matrix #1"}},
      {"negative cols", [](NetworkSpec& s) { Layer(s, 0).weights->cols = -3; }, false,
       {"59 Wrong matrix geometry: 8 x -3", "206 Bad weights matrix for hidden layer #0"}},
      {"no quantized values", [](NetworkSpec& s) { Embedding(s, 0).quantized_values.reset(); },
       false,
       {"359 nullptr quantized_values", "103 matrix.elements == nullptr",
        "197 Bad embedding matrix #0"}},
      {"float embedding without values",
       [](NetworkSpec& s) {
         Embedding(s, 1) = FloatMatrix(2, 2, {});
         // Removes the vector itself; an empty vector would still be present in the buffer. The
         // line about absent scales appears as well, because a float matrix has none, but that
         // alone does not refuse a network.
         Embedding(s, 1).values.reset();
       },
       false,
       {"347 nullptr values", "370 nullptr scales", "103 matrix.elements == nullptr",
        "197 Bad embedding matrix #1"}},
      {"float embedding logs its absent scales",
       [](NetworkSpec& s) { Embedding(s, 1) = FloatMatrix(2, 2, {1, 2, 3, 4}); }, true,
       {"370 nullptr scales"}},
      {"no embedding", [](NetworkSpec& s) { (*s.chunks)[1].embedding.reset(); }, false,
       {"286 nullptr embeding matrix #1", "286 nullptr embeding matrix #1",
        "286 nullptr embeding matrix #1", "286 nullptr embeding matrix #1",
        "286 nullptr embeding matrix #1", "103 matrix.elements == nullptr",
        "197 Bad embedding matrix #1"}},
      {"unknown embedding type", [](NetworkSpec& s) { Embedding(s, 0).quant_type = 7; }, false,
       {"426 Unsupported quantization type 7", "404 Unsupported quantization type 7",
        "103 matrix.elements == nullptr", "197 Bad embedding matrix #0"}},
      {"unknown type with float values",
       [](NetworkSpec& s) {
         Layer(s, 0).weights = FloatMatrix(8, 3, Floats(24, 0.0f));
         // The matrix keeps its float values, yet the unknown type means that no elements are
         // found for it.
         Layer(s, 0).weights->quant_type = 200;
       },
       false,
       {"404 Unsupported quantization type 200", "426 Unsupported quantization type 200",
        "103 matrix.elements == nullptr", "206 Bad weights matrix for hidden layer #0"}},
      {"hidden rows differ from the input width",
       [](NetworkSpec& s) { Layer(s, 0).weights = Bfloat16Matrix(7, 3, Floats(21, 0.0f)); },
       false, {"122 #rows 7 != 8", "215 Bad geometry for hidden layer #0"}},
      {"hidden bias neither row nor column",
       [](NetworkSpec& s) { Layer(s, 0).bias = FloatMatrix(2, 2, Floats(4, 0.0f)); }, false,
       {"126 bad bias vector geometry: 2 x 2", "215 Bad geometry for hidden layer #0"}},
      {"hidden bias of the wrong length",
       [](NetworkSpec& s) { Layer(s, 0).bias = Bias({1.0f, 2.0f}); }, false,
       {"132 #cols 3 != 2", "215 Bad geometry for hidden layer #0"}},
      {"hidden bias as a row",
       [](NetworkSpec& s) { Layer(s, 0).bias = FloatMatrix(1, 3, Floats(3, 0.0f)); }, true, {}},
      {"no hidden weights", [](NetworkSpec& s) { Layer(s, 0).weights.reset(); }, false,
       {"325 nullptr weights for layer #0", "325 nullptr weights for layer #0",
        "325 nullptr weights for layer #0", "325 nullptr weights for layer #0",
        "103 matrix.elements == nullptr", "206 Bad weights matrix for hidden layer #0"}},
      {"no hidden bias", [](NetworkSpec& s) { Layer(s, 0).bias.reset(); }, false,
       {"336 nullptr bias for layer #0", "336 nullptr bias for layer #0",
        "336 nullptr bias for layer #0", "103 matrix.elements == nullptr",
        "211 Bad bias vector for hidden layer #0"}},
      {"hidden bias without values", [](NetworkSpec& s) { Layer(s, 0).bias->values.reset(); },
       false,
       {"347 nullptr values", "103 matrix.elements == nullptr",
        "211 Bad bias vector for hidden layer #0"}},
      {"softmax rows differ from the hidden width",
       [](NetworkSpec& s) { Layer(s, 1).weights = FloatMatrix(4, 2, Floats(8, 0.0f)); }, false,
       {"122 #rows 4 != 3", "233 Bad geometry for softmax layer"}},
      {"no softmax weights", [](NetworkSpec& s) { Layer(s, 1).weights.reset(); }, false,
       {"325 nullptr weights for layer #1", "325 nullptr weights for layer #1",
        "325 nullptr weights for layer #1", "325 nullptr weights for layer #1",
        "103 matrix.elements == nullptr", "224 Bad weights matrix for softmax"}},
      {"no softmax bias", [](NetworkSpec& s) { Layer(s, 1).bias.reset(); }, false,
       {"336 nullptr bias for layer #1", "336 nullptr bias for layer #1",
        "336 nullptr bias for layer #1", "103 matrix.elements == nullptr",
        "229 Bad bias vector for softmax"}},
      {"softmax bias as a row",
       [](NetworkSpec& s) { Layer(s, 1).bias = FloatMatrix(1, 2, {1.0f, 2.0f}); }, true, {}},
      {"no layers", [](NetworkSpec& s) { s.layers.reset(); }, true, {}},
      {"empty layers", [](NetworkSpec& s) { s.layers->clear(); }, true, {}},
      {"softmax layer alone",
       [](NetworkSpec& s) {
         // The last layer is the softmax layer, so the remaining one keeps that role and moves to
         // index 0.
         s.layers->erase(s.layers->begin());
         // With no hidden layer in between, the softmax weights must take the input width of 8 as
         // their rows; the 2 columns still match the bias.
         Layer(s, 0).weights = FloatMatrix(8, 2, Floats(16, 0.0f));
       },
       true, {}},
      {"no input chunks", [](NetworkSpec& s) { s.chunks.reset(); }, false,
       {"255 nullptr input_chunks", "122 #rows 8 != 0", "215 Bad geometry for hidden layer #0"}},
      {"three features of the second chunk", [](NetworkSpec& s) { (*s.chunks)[1].num_features = 3; },
       false, {"122 #rows 8 != 10", "215 Bad geometry for hidden layer #0"}},
      {"input width beyond int",
       [](NetworkSpec& s) { (*s.chunks)[1].num_features = 2000000000; }, false,
       {"197 Input width 4000000004 after input chunk #1 exceeds 2147483647",
        "197 Bad embedding matrix #1"}},
      {"input width beyond int without layers",
       [](NetworkSpec& s) {
         (*s.chunks)[1].num_features = 2000000000;
         // The width is 4 + 2 * 2000000000 = 4000000004. Without layers there are no rows to
         // compare it with, so this shows that the limit is enforced on its own.
         s.layers.reset();
       },
       false,
       {"197 Input width 4000000004 after input chunk #1 exceeds 2147483647",
        "197 Bad embedding matrix #1"}},
      {"negative feature count summing to the right width",
       [](NetworkSpec& s) {
         (*s.chunks)[0].num_features = 3;
         (*s.chunks)[1].num_features = -2;
       },
       false,
       {"197 Negative feature count -2 of input chunk #1", "197 Bad embedding matrix #1"}},
      {"float rows longer than an int counts in bytes, without rows",
       [](NetworkSpec& s) {
         // 600000000 floats of 4 bytes make a row of 2400000000 bytes, more than an int holds.
         // Having no rows, the matrix needs no stored elements, so a check of total storage would
         // not notice.
         Embedding(s, 1) = FloatMatrix(0, 600000000, {});
         (*s.chunks)[1].num_features = 0;
         // With no features in the second chunk the input width is only 4, which would not fit the
         // 8 rows of the hidden layer. Dropping the layers leaves the row length as the sole
         // problem.
         s.layers.reset();
       },
       false,
       {"370 nullptr scales", "197 Embedding rows of 2400000000 bytes are too long",
        "197 Bad embedding matrix #1"}},
      {"bfloat16 embedding",
       [](NetworkSpec& s) { Embedding(s, 1) = Bfloat16Matrix(2, 2, Floats(4, 1.0f)); }, false,
       {"370 nullptr scales", "197 BFLOAT16 embedding matrices are not supported",
        "197 Bad embedding matrix #1"}},
      {"second hidden layer checked against the first",
       [](NetworkSpec& s) {
         // The new layer goes between the hidden and the softmax layer. Its bias fits its 3
         // columns, but its 2 rows do not match the 3 outputs of layer 0.
         s.layers->insert(s.layers->begin() + 1,
                          LayerSpec{FloatMatrix(2, 3, Floats(6, 0.0f)), Bias({0, 0, 0})});
       },
       false, {"122 #rows 2 != 3", "215 Bad geometry for hidden layer #1"}},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh specification, so no change carries over to the next.
    NetworkSpec spec = GoodSpec();
    c.change(spec);
    const std::string bytes = BuildNetwork(spec);
    android_log::Clear();
    // The reader points into bytes, which therefore has to outlive it.
    const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
    EXPECT_EQ(params.valid(), c.valid);
    // The match is exact in number and order, so an unexpected extra line fails the case too; an
    // empty list means that nothing may be logged.
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(Lines(c.lines)));
  }
}

// The quantized values of the first chunk are the first vector the builder
// writes, so they end where the buffer ends; a geometry one element wider
// reaches one byte past it.
TEST_F(EmbeddingNetworkParamsTest, StorageMustEndInsideTheBuffer) {
  struct Case {
    // Columns added to the declared geometry without storing more values.
    int extra_cols;
    bool valid;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {0, true, {}},
      {1, false, {"109 elements not fully inside bytes", "197 Bad embedding matrix #0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra_cols);
    NetworkSpec spec;
    spec.chunks = std::vector<ChunkSpec>{{Uint8Matrix(1, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {0x3F80}), 1}};
    // Only the declared width changes. With one extra column the matrix claims 9 one-byte elements
    // while 8 are stored.
    Embedding(spec, 0).cols += c.extra_cols;
    const std::string bytes = BuildNetwork(spec);
    const auto* network = fbs::GetEmbeddingNetwork(bytes.data());
    const auto* stored = network->input_chunks()->Get(0)->embedding()->quantized_values();
    // The case depends on this layout. If other data followed the values, the ninth element would
    // still lie inside the buffer and the network would not be refused for it.
    ASSERT_EQ(reinterpret_cast<const char*>(stored->data()) + stored->size(),
              bytes.data() + bytes.size());
    android_log::Clear();
    const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
    EXPECT_EQ(params.valid(), c.valid);
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(Lines(c.lines)));
  }
}

// A refused buffer must leave a reader that can still be called: its getters give zero or null as
// if the tables were absent.
TEST_F(EmbeddingNetworkParamsTest, BuffersThatAreNotNetworksAreRefused) {
  const std::string good = BuildNetwork(GoodSpec());
  std::string other_identifier = good;
  // A flatbuffer holds its file identifier in bytes 4 to 7, after the root offset. Everything else
  // stays intact, so only the identifier can cause the refusal.
  other_identifier.replace(4, 4, "SM00");
  std::string bad_offset = good;
  // Bytes 0 to 3 are the little-endian root offset. Setting the highest one to 0x7f moves the root
  // to at least 0x7f000000, far beyond the data.
  bad_offset[3] = '\x7f';
  struct Case {
    const char* name;
    // Borrowed from the strings above, which live until the end of the test. The size is given
    // separately so that it can differ from the real length.
    const char* bytes;
    size_t size;
    std::vector<std::string> lines;
  };
  // The null case passes a size of 100, so the null pointer has to be noticed before the size
  // matters. It has its own message, while the other cases share one.
  const std::vector<Case> cases = {
      {"null", nullptr, 100, {"173 nullptr bytes"}},
      {"other identifier", other_identifier.data(), other_identifier.size(),
       {"178 Not a valid EmbeddingNetwork flatbuffer"}},
      {"truncated", good.data(), good.size() - 4, {"178 Not a valid EmbeddingNetwork flatbuffer"}},
      {"identifier only", good.data(), 8, {"178 Not a valid EmbeddingNetwork flatbuffer"}},
      {"empty", good.data(), 0, {"178 Not a valid EmbeddingNetwork flatbuffer"}},
      {"root outside", bad_offset.data(), bad_offset.size(),
       {"178 Not a valid EmbeddingNetwork flatbuffer"}},
      // Refused before a byte is read: larger than any verifiable buffer.
      {"too large", good.data(), size_t{1} << 31, {"178 Not a valid EmbeddingNetwork flatbuffer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    android_log::Clear();
    const EmbeddingNetworkParamsFromFlatbuffer params(c.bytes, c.size);
    EXPECT_FALSE(params.valid());
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(Lines(c.lines)));
    // Readers of a refused buffer answer as for absent tables.
    android_log::Clear();
    // The calls and the lines correspond in order. The chunk count logs the absent chunks; the row
    // reader logs them again and then its index; softmax_weights logs the missing layer.
    // HasSoftmax and hidden_size log nothing.
    EXPECT_EQ(params.embedding_chunk_count(), 0);
    EXPECT_EQ(params.embedding_rows(0), 0);
    EXPECT_FALSE(params.HasSoftmax());
    EXPECT_EQ(params.softmax_weights(), nullptr);
    EXPECT_EQ(params.hidden_size(), 0);
    EXPECT_THAT(android_log::Captured(),
                ElementsAreArray(Lines({"255 nullptr input_chunks", "255 nullptr input_chunks",
                                        "246 input chunks index 0 outside range [0, 0)",
                                        "379 No softmax layer"})));
  }
}

// Compares addresses, not contents, to show that the readers hand out the stored data itself and
// make no copies.
TEST_F(EmbeddingNetworkParamsTest, ReadersPointIntoTheBuffer) {
  const std::string bytes = BuildNetwork(GoodSpec());
  // The generated accessors walk the same bytes, which gives the expected addresses independently
  // of the class under test.
  const auto* network = fbs::GetEmbeddingNetwork(bytes.data());
  const auto* chunk0 = network->input_chunks()->Get(0)->embedding();
  const auto* chunk1 = network->input_chunks()->Get(1)->embedding();
  const auto* hidden = network->layers()->Get(0);
  const auto* softmax = network->layers()->Get(1);
  const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
  // An assertion, because the getters below are meant for a network that passed validation.
  ASSERT_TRUE(params.valid());

  EXPECT_EQ(params.embedding_chunk_count(), 2);
  EXPECT_EQ(params.embedding_num_features_size(), 2);
  EXPECT_EQ(params.embedding_num_features(0), 1);
  EXPECT_EQ(params.embedding_num_features(1), 2);

  const auto m0 = params.GetEmbeddingMatrix(0);
  EXPECT_EQ(m0.rows, 3);
  EXPECT_EQ(m0.cols, 4);
  EXPECT_EQ(m0.quant_type, QuantizationType::UINT4);
  EXPECT_EQ(m0.elements, chunk0->quantized_values()->data());
  // Quantized embeddings expose their stored scales; the hidden and softmax matrices further down
  // answer null.
  EXPECT_EQ(m0.scales, chunk0->scales()->data());
  const auto m1 = params.GetEmbeddingMatrix(1);
  EXPECT_EQ(m1.rows, 2);
  EXPECT_EQ(m1.cols, 2);
  EXPECT_EQ(m1.quant_type, QuantizationType::UINT8);
  EXPECT_EQ(m1.elements, chunk1->quantized_values()->data());
  EXPECT_EQ(m1.scales, chunk1->scales()->data());

  // Two stored layers make one hidden layer, since the last one is the softmax layer.
  EXPECT_EQ(params.hidden_size(), 1);
  EXPECT_EQ(params.hidden_bias_size(), 1);
  const auto w = params.GetHiddenLayerMatrix(0);
  EXPECT_EQ(w.rows, 8);
  EXPECT_EQ(w.cols, 3);
  EXPECT_EQ(w.quant_type, QuantizationType::BFLOAT16);
  EXPECT_EQ(w.elements, hidden->weights()->quantized_values()->data());
  EXPECT_EQ(w.scales, nullptr);
  const auto b = params.GetHiddenLayerBias(0);
  EXPECT_EQ(b.rows, 3);
  EXPECT_EQ(b.cols, 1);
  EXPECT_EQ(b.quant_type, QuantizationType::NONE);
  EXPECT_EQ(b.elements, hidden->bias()->values()->data());
  // The pointer reader and the matrix getter must agree on the same address.
  EXPECT_EQ(params.hidden_bias_values(0), hidden->bias()->values()->data());

  EXPECT_TRUE(params.HasSoftmax());
  EXPECT_EQ(params.softmax_bias_size(), 1);
  const auto sw = params.GetSoftmaxMatrix();
  EXPECT_EQ(sw.rows, 3);
  EXPECT_EQ(sw.cols, 2);
  EXPECT_EQ(sw.quant_type, QuantizationType::NONE);
  EXPECT_EQ(sw.elements, softmax->weights()->values()->data());
  EXPECT_EQ(sw.scales, nullptr);
  const auto sb = params.GetSoftmaxBias();
  EXPECT_EQ(sb.rows, 2);
  EXPECT_EQ(sb.cols, 1);
  EXPECT_EQ(sb.elements, softmax->bias()->values()->data());
  EXPECT_EQ(params.softmax_bias_values(), softmax->bias()->values()->data());
  // The log was not cleared after construction, so this covers the validation as well as every
  // read above.
  EXPECT_TRUE(android_log::Captured().empty());
}

// The last layer is the softmax layer and those before it are hidden, so n layers give n - 1
// hidden ones. Zero layers give neither.
TEST_F(EmbeddingNetworkParamsTest, LayerCountsDecideHiddenLayersAndSoftmax) {
  struct Case {
    int layers;
    int hidden;
    bool softmax;
  };
  const std::vector<Case> cases = {{0, 0, false}, {1, 0, true}, {2, 1, true}, {3, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layers);
    NetworkSpec spec;
    // Present but empty, which gives an input width of 0 without the problem of absent chunks.
    spec.chunks = std::vector<ChunkSpec>{};
    // Layers of 0 x 0 fit behind each other at any count, because each expects 0 inputs and passes
    // on 0 outputs. That keeps the network valid while only the count varies.
    spec.layers = std::vector<LayerSpec>(c.layers, LayerSpec{FloatMatrix(0, 0, {}), Bias({})});
    const std::string bytes = BuildNetwork(spec);
    const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
    EXPECT_TRUE(params.valid());
    EXPECT_EQ(params.hidden_size(), c.hidden);
    EXPECT_EQ(params.hidden_bias_size(), c.hidden);
    EXPECT_EQ(params.HasSoftmax(), c.softmax);
    EXPECT_EQ(params.softmax_bias_size(), c.softmax ? 1 : 0);
  }
}

// The scalar and pointer readers log and answer zero, null or NONE when asked outside the data,
// unlike the matrix getters, which abort.
TEST_F(EmbeddingNetworkParamsTest, ReadersOutsideTheDataLogAndAnswerNothing) {
  const std::string good = BuildNetwork(GoodSpec());
  // Neither chunks nor layers are set, so both vectors are absent from the buffer.
  NetworkSpec bare_spec;
  const std::string bare = BuildNetwork(bare_spec);
  const EmbeddingNetworkParamsFromFlatbuffer params(good.data(), good.size());
  const EmbeddingNetworkParamsFromFlatbuffer empty(bare.data(), bare.size());
  struct Case {
    const char* name;
    // Calls the reader and compares its answer in one step, so that the reading happens after the
    // log is cleared. The lambdas refer to the two readers above, which outlive them.
    std::function<bool()> answers_nothing;
    std::vector<std::string> lines;
  };
  // The hidden readers check their index against all layers, hence the range [0, 2) although only
  // one layer is hidden. When the chunks are absent, the index check logs that first and then
  // reports the empty range [0, 0).
  const std::vector<Case> cases = {
      {"embedding rows past the end", [&] { return params.embedding_rows(2) == 0; },
       {"246 input chunks index 2 outside range [0, 2)"}},
      {"embedding weights below 0", [&] { return params.embedding_weights(-1) == nullptr; },
       {"246 input chunks index -1 outside range [0, 2)"}},
      {"embedding type past the end",
       [&] { return params.embedding_quant_type(5) == QuantizationType::NONE; },
       {"246 input chunks index 5 outside range [0, 2)"}},
      {"num features below 0", [&] { return params.embedding_num_features(-1) == 0; },
       {"246 embedding num features index -1 outside range [0, 2)"}},
      {"num features past the end", [&] { return params.embedding_num_features(2) == 0; },
       {"246 embedding num features index 2 outside range [0, 2)"}},
      {"hidden rows past the layers", [&] { return params.hidden_rows(2) == 0; },
       {"246 layer index 2 outside range [0, 2)"}},
      {"hidden bias values below 0", [&] { return params.hidden_bias_values(-1) == nullptr; },
       {"246 layer index -1 outside range [0, 2)"}},
      {"chunks absent", [&] { return empty.embedding_scales(0) == nullptr; },
       {"255 nullptr input_chunks", "246 input chunks index 0 outside range [0, 0)"}},
      {"num features absent", [&] { return empty.embedding_num_features(0) == 0; },
       {"255 nullptr input_chunks", "246 embedding num features index 0 outside range [0, 0)"}},
      {"chunk count absent", [&] { return empty.embedding_num_features_size() == 0; },
       {"255 nullptr input_chunks"}},
      {"layers absent", [&] { return empty.hidden_cols(0) == 0; },
       {"246 layer index 0 outside range [0, 0)"}},
      {"softmax absent", [&] {
         // Seven readers give the seven expected lines. The chain stops at the first wrong answer,
         // which would also leave lines missing.
         return empty.softmax_rows() == 0 && empty.softmax_cols() == 0 &&
                empty.softmax_quant_type() == QuantizationType::NONE &&
                empty.softmax_weights() == nullptr && empty.softmax_bias_rows() == 0 &&
                empty.softmax_bias_cols() == 0 && empty.softmax_bias_values() == nullptr;
       },
       {"379 No softmax layer", "379 No softmax layer", "379 No softmax layer",
        "379 No softmax layer", "379 No softmax layer", "379 No softmax layer",
        "379 No softmax layer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    android_log::Clear();
    EXPECT_TRUE(c.answers_nothing());
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(Lines(c.lines)));
  }
}

// The call must fail without touching the context: the value set beforehand is still there
// afterwards.
TEST_F(EmbeddingNetworkParamsTest, ParameterContextUpdateIsNotSupported) {
  const std::string bytes = BuildNetwork(GoodSpec());
  const EmbeddingNetworkParamsFromFlatbuffer params(bytes.data(), bytes.size());
  ParameterContext context;
  context.Set("kept", "1");
  android_log::Clear();
  EXPECT_FALSE(params.UpdateParameterContext(&context));
  EXPECT_EQ(context.Get("kept", ""), "1");
  // Written out in full because this line is reported from the header, while Lines adds the name
  // of the implementation file.
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray({android_log::Entry{
                  6, "native", "embedding-network-params-from-flatbuffer.h:38 Not supported\n"}}));
}

#if defined(__x86_64__) || defined(__i386__)
// The Itanium C++ ABI of these hosts stores a pointer to a virtual member
// function as 1 + the byte offset of its vtable entry.
template <typename F>
size_t SlotOf(F function) {
  // In this ABI such a pointer is two words, the entry followed by an adjustment of this. The
  // check stops the build where the layout differs.
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
  uintptr_t entry;
  // Copies the first word only. The language has no cast from a member function pointer to an
  // integer.
  std::memcpy(&entry, &function, sizeof entry);
  // With 8-byte pointers, a stored 17 is byte offset 16 and therefore slot 2.
  return (entry - 1) / sizeof(void*);
}

// Other code reaches the parameters through this interface, so its slots
// keep their order.
TEST(EmbeddingNetworkParamsInterfaceTest, VirtualSlotsKeepTheirOrder) {
  using P = EmbeddingNetworkParams;
  // The order of this list is the expected order of the table. A virtual function inserted in the
  // middle would shift those after it and fail here.
  const std::vector<std::pair<const char*, size_t>> slots = {
      {"valid", SlotOf(&P::valid)},
      {"UpdateParameterContext", SlotOf(&P::UpdateParameterContext)},
      {"embedding_chunk_count", SlotOf(&P::embedding_chunk_count)},
      {"embedding_rows", SlotOf(&P::embedding_rows)},
      {"embedding_cols", SlotOf(&P::embedding_cols)},
      {"embedding_weights", SlotOf(&P::embedding_weights)},
      {"embedding_quant_type", SlotOf(&P::embedding_quant_type)},
      {"embedding_scales", SlotOf(&P::embedding_scales)},
      {"hidden_size", SlotOf(&P::hidden_size)},
      {"hidden_rows", SlotOf(&P::hidden_rows)},
      {"hidden_cols", SlotOf(&P::hidden_cols)},
      {"hidden_quant_type", SlotOf(&P::hidden_quant_type)},
      {"hidden_weights", SlotOf(&P::hidden_weights)},
      {"hidden_bias_size", SlotOf(&P::hidden_bias_size)},
      {"hidden_bias_rows", SlotOf(&P::hidden_bias_rows)},
      {"hidden_bias_cols", SlotOf(&P::hidden_bias_cols)},
      {"hidden_bias_values", SlotOf(&P::hidden_bias_values)},
      {"HasSoftmax", SlotOf(&P::HasSoftmax)},
      {"softmax_rows", SlotOf(&P::softmax_rows)},
      {"softmax_cols", SlotOf(&P::softmax_cols)},
      {"softmax_quant_type", SlotOf(&P::softmax_quant_type)},
      {"softmax_weights", SlotOf(&P::softmax_weights)},
      {"softmax_bias_size", SlotOf(&P::softmax_bias_size)},
      {"softmax_bias_rows", SlotOf(&P::softmax_bias_rows)},
      {"softmax_bias_cols", SlotOf(&P::softmax_bias_cols)},
      {"softmax_bias_values", SlotOf(&P::softmax_bias_values)},
      {"embedding_num_features_size", SlotOf(&P::embedding_num_features_size)},
      {"embedding_num_features", SlotOf(&P::embedding_num_features)},
  };
  // Slots 0 and 1 are the two destructors.
  for (size_t i = 0; i < slots.size(); ++i) {
    // valid is first and belongs in slot 2; embedding_num_features is the 28th and belongs in slot
    // 29.
    EXPECT_EQ(slots[i].second, i + 2) << slots[i].first;
  }
}
#endif

// Without the standard-error capture, which death tests use themselves.
class EmbeddingNetworkParamsDeathTest : public base_logging::LogOutputTest {};

// The matrix getters treat a wrong index or a missing softmax layer as a programming error and
// abort, so a caller has to check the counts first.
TEST_F(EmbeddingNetworkParamsDeathTest, MatrixReadersStopOnIndicesOutsideTheCounts) {
  // Neither network logs while it is built: a death test sees one line.
  NetworkSpec no_layers;
  // An empty chunk vector avoids the line that absent chunks would log during construction.
  no_layers.chunks = std::vector<ChunkSpec>{};
  const std::string good = BuildNetwork(GoodSpec());
  const std::string bare = BuildNetwork(no_layers);
  const EmbeddingNetworkParamsFromFlatbuffer params(good.data(), good.size());
  const EmbeddingNetworkParamsFromFlatbuffer empty(bare.data(), bare.size());
  struct Case {
    const char* name;
    // Called only inside EXPECT_EXIT, since running it directly would end the test program.
    std::function<void()> read;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"embedding below 0", [&] { params.GetEmbeddingMatrix(-1); },
       "embedding-network-params.h:297 Check failed: index >= 0 (-1 vs. 0) Out-of-range index "
       "for embedding matrix: -1"},
      {"embedding past the end", [&] { params.GetEmbeddingMatrix(2); },
       "embedding-network-params.h:299 Check failed: index < size (2 vs. 2) Out-of-range index "
       "for embedding matrix: 2"},
      {"hidden layer past the end", [&] { params.GetHiddenLayerMatrix(1); },
       "embedding-network-params.h:299 Check failed: index < size (1 vs. 1) Out-of-range index "
       "for hidden layer: 1"},
      {"hidden bias below 0", [&] { params.GetHiddenLayerBias(-3); },
       "embedding-network-params.h:297 Check failed: index >= 0 (-3 vs. 0) Out-of-range index "
       "for hidden layer bias: -3"},
      {"softmax matrix without layers", [&] { empty.GetSoftmaxMatrix(); },
       "embedding-network-params.h:143 Check failed: HasSoftmax() No softmax layer."},
      {"softmax bias without layers", [&] { empty.GetSoftmaxBias(); },
       "embedding-network-params.h:158 Check failed: HasSoftmax() No softmax layer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so the abort ends only that child and the loop goes
    // on to the next case.
    EXPECT_EXIT(c.read(), KilledBySignal(SIGABRT), base_logging::FatalOutput(c.line));
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
