/*
 * Builds ModelProviderFromFlatbuffer over small models made in memory and checks what it offers
 * and what it logs. A valid model must yield its languages, network parameters and parameter
 * context. A broken one must leave the provider invalid, and the last log lines show at which
 * stage loading stopped: checksum, parameters, language list, network input or the network itself.
 * Android log output is captured per construction, so the log is cleared just before a provider
 * whose lines are compared.
 */
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/tests/test_models.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;
using testing::AlignedBytes;
using testing::IdentifierParameters;
using testing::InputSpec;
using testing::ModelSpec;

// Priority 6 is the Android error level. The expected text contains the source file and line of
// the log statement, so moving that statement in the source means updating the number here.
android_log::Entry Error(const char* file, int line, const std::string& text) {
  return {6, "native", std::string(file) + ":" + std::to_string(line) + " " + text + "\n"};
}
const char kProvider[] = "model-provider-from-fb.cc";

// The one expected line has priority 4, info, and comes from the checksum test. Its CRC value is
// left open by matching only the start of the text.
TEST(ModelProviderFromFlatbufferTest, ReadsAValidModel) {
  const AlignedBytes bytes(testing::SmallModel({"en", "de", "fr"}));
  android_log::Clear();
  const ModelProviderFromFlatbuffer provider(bytes.data(), bytes.size());
  EXPECT_TRUE(provider.is_valid());
  EXPECT_THAT(provider.GetLanguageList(), ElementsAre("en", "de", "fr"));
  ASSERT_NE(provider.GetNetworkParams(), nullptr);
  EXPECT_TRUE(provider.GetNetworkParams()->valid());
  EXPECT_EQ(provider.GetParameterContext().Get("lang_id_lowercase_input", ""), "true");
  const std::vector<android_log::Entry> lines = android_log::Captured();
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_THAT(lines[0].text, ::testing::StartsWith("model-utils.cc:32 Successfully checked CRC32 "));
}

// A model of the standard parameters with languages and input.
std::string Model(const std::string& languages, std::vector<InputSpec> inputs) {
  ModelSpec spec;
  spec.parameters = IdentifierParameters(languages);
  spec.inputs = std::move(inputs);
  return langid_model_writer::WriteModel(spec);
}

TEST(ModelProviderFromFlatbufferTest, RefusesBrokenModelsWithTheirLines) {
  const std::string network = testing::SmallNetworkBytes(3);
  std::string corrupt = testing::SmallModel({"en", "de", "fr"});
  // Flips one bit in the middle and keeps the size. Whether the structure check or the checksum
  // notices it depends on what lies there, so the expected tail holds only the provider's own
  // final line.
  corrupt[corrupt.size() / 2] ^= 0x40;
  ModelSpec no_value;
  no_value.parameters = IdentifierParameters("en");
  // The broken parameter goes after the standard ones. The expected tail ends with the line of the
  // parameter copy, so the provider logs nothing more after it.
  no_value.parameters->push_back({"min_num_bytes", std::nullopt});
  // The name differs from language-identifier-network, so the lookup finds no input and the
  // provider reports missing bytes.
  const InputSpec wrong_name{"network", "flatbuffer", "EmbeddingNetwork", network};

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> languages;
    std::vector<android_log::Entry> tail;  // the last lines logged
  } cases[] = {
      {"not a model", "not a model at all", {},
       {Error("model-utils.cc", 45, "Not a valid Model flatbuffer"),
        Error(kProvider, 27, "Unable to initialize ModelProviderFromFlatbuffer")}},
      {"corrupt", corrupt, {}, {Error(kProvider, 27, "Unable to initialize ModelProviderFromFlatbuffer")}},
      {"parameter without value", langid_model_writer::WriteModel(no_value), {},
       {Error("model-utils.cc", 122, "null value for parameter min_num_bytes")}},
      {"no languages", Model("", {langid_model_writer::NetworkInput(network)}), {},
       {Error(kProvider, 43, "Unable to find list of supported_languages")}},
      {"no network input", Model("en,de,fr", {wrong_name}), {"en", "de", "fr"},
       {Error("model-utils.cc", 83, "ModelInput has no content"),
        Error(kProvider, 62, "Unable to get bytes for model input language-identifier-network")}},
      {"empty network", Model("en,de,fr", {langid_model_writer::NetworkInput("")}),
       {"en", "de", "fr"},
       {Error(kProvider, 62, "Unable to get bytes for model input language-identifier-network")}},
      {"network not NS00", Model("en", {langid_model_writer::NetworkInput("0123456789abcdef")}),
       {"en"},
       {Error("embedding-network-params-from-flatbuffer.cc", 178,
              "Not a valid EmbeddingNetwork flatbuffer"),
        Error(kProvider, 68, "EmbeddingNetworkParamsFromFlatbuffer not valid")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlignedBytes bytes(c.bytes);
    android_log::Clear();
    const ModelProviderFromFlatbuffer provider(bytes.data(), bytes.size());
    EXPECT_FALSE(provider.is_valid());
    EXPECT_EQ(provider.GetNetworkParams(), nullptr);
    // The languages are read before the network. A failure in the network stage therefore leaves
    // the list filled although the provider is invalid.
    EXPECT_EQ(provider.GetLanguageList(), c.languages);
    std::vector<android_log::Entry> lines = android_log::Captured();
    ASSERT_GE(lines.size(), c.tail.size());
    // Keeps just the last lines, as many as the case lists. The size assertion above is needed,
    // because with fewer lines the end iterator would lie before begin.
    lines.erase(lines.begin(), lines.end() - static_cast<long>(c.tail.size()));
    EXPECT_THAT(lines, ElementsAreArray(c.tail));
  }
}

TEST(ModelProviderFromFlatbufferTest, KeepsEmptyLanguageCodes) {
  // The network size counts empty codes too: "en,,fr" splits into three languages and "en," into
  // two, so a trailing comma adds a last empty code.
  const AlignedBytes bytes(
      Model("en,,fr", {langid_model_writer::NetworkInput(testing::SmallNetworkBytes(3))}));
  const ModelProviderFromFlatbuffer provider(bytes.data(), bytes.size());
  EXPECT_TRUE(provider.is_valid());
  EXPECT_THAT(provider.GetLanguageList(), ElementsAre("en", "", "fr"));
  const AlignedBytes trailing(
      Model("en,", {langid_model_writer::NetworkInput(testing::SmallNetworkBytes(2))}));
  EXPECT_THAT(ModelProviderFromFlatbuffer(trailing.data(), trailing.size()).GetLanguageList(),
              ElementsAre("en", ""));
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
