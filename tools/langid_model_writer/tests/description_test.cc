#include "tools/langid_model_writer/description.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"

namespace langid_model_writer {
namespace {

constexpr char kNetwork[] = R"(# two chunks, softmax only
chunk 1 2 2 UINT4
  0.5 -0.5
  1 0
chunk 2 1 2 NONE 3 4    # num_features 2
layer 6 3 BFLOAT16
  1 2 3  4 5 6  7 8 9  1 2 3  4 5 6  7 8 9
  0.1 0.2 0.3
)";

TEST(ParseNetworkDescriptionTest, ReadsChunksAndLayers) {
  NetworkValues network;
  std::string error;
  ASSERT_TRUE(ParseNetworkDescription(kNetwork, &network, &error)) << error;
  ASSERT_EQ(network.chunks.size(), 2u);
  EXPECT_EQ(network.chunks[1].num_features, 2);
  EXPECT_EQ(network.chunks[1].embedding.values, (std::vector<float>{3, 4}));
  EXPECT_EQ(network.chunks[0].embedding.type, QuantizationType::UINT4);
  ASSERT_EQ(network.layers.size(), 1u);
  EXPECT_EQ(network.layers[0].weights.rows, 6);
  EXPECT_EQ(network.layers[0].bias.values, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(network.layers[0].bias.cols, 1);
}

TEST(ParseNetworkDescriptionTest, NamesTheFault) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"chunk 1 2 2 UINT4 1 2 3", "unexpected end of the network description"},
      {"chunk 1 1 2 INT8 1 2", "unknown matrix type 'INT8'"},
      {"chunk -1 1 2 NONE 1 2", "not a count: '-1'"},
      {"chunk 1 1 2 NONE 1 x", "not a number: 'x'"},
      {"matrix 1 1 NONE 1", "expected 'chunk' or 'layer', found 'matrix'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    NetworkValues network;
    std::string error;
    EXPECT_FALSE(ParseNetworkDescription(c.text, &network, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ParseModelDescriptionTest, WritesAModelTheProviderReads) {
  const std::string folder = ::testing::TempDir();
  {
    std::ofstream out(folder + "/net.txt");
    out << "chunk 1 185 2 UINT4\n";
    for (int i = 0; i < 370; ++i) out << (i % 3) * 0.5 << " ";
    out << "\nlayer 2 2 BFLOAT16 1 0 0 1 0.5 -0.5\n";
  }
  const std::string text =
      "# a model\n"
      "parameter supported_languages en,de\n"
      "parameter empty_value \n"
      "parameter spaced a b  c\n"
      "network net.txt\n";
  ModelSpec spec;
  std::string error;
  ASSERT_TRUE(ParseModelDescription(text, folder, &spec, &error)) << error;
  ASSERT_EQ(spec.parameters->size(), 3u);
  EXPECT_EQ((*spec.parameters)[1].value, "");
  EXPECT_EQ((*spec.parameters)[2].value, "a b  c");
  const std::string bytes = WriteModel(spec);
  const nlp_moriq::mobile::lang_id::ModelProviderFromFlatbuffer provider(bytes.data(),
                                                                         bytes.size());
  EXPECT_TRUE(provider.is_valid());

  const struct {
    const char* text;
    const char* error;
  } faults[] = {
      {"parameter\n", "line 1: parameter without a name"},
      {"\nnetwork\n", "line 2: network without a file"},
      {"weights x\n", "line 1: expected 'parameter' or 'network', found 'weights'"},
  };
  for (const auto& c : faults) {
    SCOPED_TRACE(c.text);
    ModelSpec broken;
    EXPECT_FALSE(ParseModelDescription(c.text, folder, &broken, &error));
    EXPECT_EQ(error, c.error);
  }
  ModelSpec missing;
  EXPECT_FALSE(ParseModelDescription("network nowhere.txt\n", folder, &missing, &error));
  EXPECT_EQ(error, "cannot read " + folder + "/nowhere.txt");
}

}  // namespace
}  // namespace langid_model_writer
