/*
 * Runs the language identifier from model bytes to ranked (code, probability) lists, and checks
 * what it answers and logs when the model is unusable or inconsistent. Identifier puts a provider
 * over the bytes into a LangId, and Rank asks it about one text. Most log checks clear the
 * captured log just before the step under test, so the order of those calls matters. An identifier
 * that could not be set up still answers, with the single result "und" at probability 1.
 */
#include "nlp/moriq/components/lang_id/mobile/lang-id.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/tests/test_models.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::AlignedBytes;
using testing::RealLanguages;

// Priority 6 is Android's ERROR level. The expected text contains the line number in lang-id.cc,
// so moving a log statement there means changing the number passed here.
android_log::Entry Error(int line, const std::string& text) {
  return {6, "native", "lang-id.cc:" + std::to_string(line) + " " + text + "\n"};
}

// An identifier over bytes, which must outlive it.
std::unique_ptr<LangId> Identifier(const AlignedBytes& bytes) {
  return std::make_unique<LangId>(
      std::make_unique<ModelProviderFromFlatbuffer>(bytes.data(), bytes.size()));
}

std::vector<LanguageResult> Rank(LangId& id, const std::string& text) {
  // The list starts with a stale entry, so every size or equality check on the result also shows
  // that RankLanguages replaces the old contents instead of appending to them.
  std::vector<LanguageResult> results = {{"stale", 0.5f}};
  id.RankLanguages(text.data(), text.size(), &results);
  return results;
}

TEST(LangIdTest, RanksEveryLanguageWithProbabilitiesSummingToOne) {
  const AlignedBytes bytes(testing::SmallModel(RealLanguages()));
  android_log::Clear();
  const auto id = Identifier(bytes);
  ASSERT_TRUE(id->is_valid());
  EXPECT_EQ(android_log::Captured().size(), 1u);  // the checksum's INFO line
  for (const std::string text : {"Hello, World!", "Привет мир", "", "1234 !?", "日本語のテキスト"}) {
    SCOPED_TRACE(text);
    const std::vector<LanguageResult> results = Rank(*id, text);
    ASSERT_EQ(results.size(), 110u);
    double sum = 0;
    std::vector<std::string> codes;
    for (const auto& [code, p] : results) {
      sum += p;
      codes.push_back(code);
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_TRUE(std::is_sorted(results.begin(), results.end(), LanguageResultLess));
    std::vector<std::string> expected = RealLanguages();
    // The ranking order depends on the text, so both lists are sorted by code before comparing.
    // Equality then means that each language appears exactly once and none is missing.
    std::sort(codes.begin(), codes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(codes, expected);
  }
  // Texts without tokens are all the same text to the network.
  EXPECT_EQ(Rank(*id, ""), Rank(*id, "1234 !?"));
}

// One identifier is reused for alternating texts, and its answers must match its first ones and
// those of an identifier that never saw the other text. State carried over between calls would
// show up here.
TEST(LangIdTest, RankingsAreIndependentOfWhatCameBefore) {
  const AlignedBytes bytes(testing::SmallModel(RealLanguages()));
  const auto id = Identifier(bytes);
  const auto fresh = Identifier(bytes);
  const std::string a = "the quick brown fox";
  const std::string b = "Ein schönes Haus am See";
  const auto first_a = Rank(*id, a);
  const auto first_b = Rank(*id, b);
  // Without this, a model that gives the same ranking for every text would pass the comparisons
  // below.
  EXPECT_NE(first_a, first_b);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Rank(*id, b), first_b);
    EXPECT_EQ(Rank(*id, a), first_a);
    EXPECT_EQ(Rank(*id, a), first_a);
  }
  EXPECT_EQ(Rank(*fresh, b), first_b);
}

TEST(LangIdTest, InvalidIdentifierAnswersUnknown) {
  std::string corrupt = testing::SmallModel(RealLanguages());
  // One flipped bit near the end of the model is enough to make the provider invalid.
  corrupt[corrupt.size() - 20] ^= 0x01;
  const AlignedBytes corrupt_bytes(corrupt);
  android_log::Clear();
  const auto from_corrupt = Identifier(corrupt_bytes);
  const std::vector<android_log::Entry> lines = android_log::Captured();
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared, because the provider may log its own errors before LangId
  // reports the failure.
  EXPECT_EQ(lines.back(), Error(47, "Invalid model provider"));
  // A null provider is accepted by the constructor and leads to the same state as an invalid one.
  const LangId from_null(nullptr);
  for (LangId* id : {from_corrupt.get(), const_cast<LangId*>(&from_null)}) {
    EXPECT_FALSE(id->is_valid());
    EXPECT_THAT(Rank(*id, "Hello"), ElementsAre(LanguageResult{"und", 1.0f}));
  }
  from_corrupt->RankLanguages("x", 1, nullptr);  // does nothing
}

// A valid provider that lacks what the core needs.
class IncompleteProvider : public ModelProvider {
 public:
  IncompleteProvider(const EmbeddingNetworkParams* params, std::vector<std::string> languages)
      : params_(params), languages_(std::move(languages)) {
    // Marking itself valid gets the provider past LangId's first check, so the later checks for a
    // network and for languages are reached.
    set_valid();
  }
  const ParameterContext& GetParameterContext() const override { return context_; }
  const EmbeddingNetworkParams* GetNetworkParams() const override { return params_; }
  std::vector<std::string> GetLanguageList() const override { return languages_; }

 private:
  ParameterContext context_;
  // Borrowed, not owned: in the test below it belongs to a provider that outlives each LangId.
  const EmbeddingNetworkParams* params_;
  std::vector<std::string> languages_;
};

// Each case lacks one thing and must log exactly one line, so setup stops at the first failed
// check. The network parameters in the second case are real, which leaves the empty language list
// as the only reason for refusal.
TEST(LangIdTest, ProviderWithoutNetworkOrLanguagesIsRefused) {
  const AlignedBytes bytes(testing::SmallModel({"en", "de"}));
  const ModelProviderFromFlatbuffer complete(bytes.data(), bytes.size());
  ASSERT_TRUE(complete.is_valid());
  const struct {
    const char* name;
    const EmbeddingNetworkParams* params;
    std::vector<std::string> languages;
    android_log::Entry line;
  } cases[] = {
      {"no network", nullptr, {"en", "de"}, Error(53, "No NN params")},
      {"no languages", complete.GetNetworkParams(), {}, Error(60, "No known languages")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    android_log::Clear();
    LangId id(std::make_unique<IncompleteProvider>(c.params, c.languages));
    EXPECT_FALSE(id.is_valid());
    EXPECT_THAT(android_log::Captured(), ElementsAre(c.line));
    EXPECT_THAT(Rank(id, "Hello"), ElementsAre(LanguageResult{"und", 1.0f}));
  }
}

// Lower-casing is observed from outside: the upper-case text ranks exactly like its lower-case
// form only if the model's parameter turned it on. "True", "1" and the empty string all leave it
// off.
TEST(LangIdTest, LowerCasesOnlyForExactlyTrue) {
  const struct {
    const char* value;
    bool lowers;
  } cases[] = {{"true", true}, {"True", false}, {"1", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const AlignedBytes bytes(testing::SmallModel(RealLanguages(), 1, c.value));
    const auto id = Identifier(bytes);
    const bool same = Rank(*id, "ÉCOLE ŐRSÉG") == Rank(*id, "école őrség");
    EXPECT_EQ(same, c.lowers);
  }
}

// Three items are reported: "de" has no '=', "fr=x" has no number and "it=1=2" has two '='. The
// empty item and "=0.5" pass without a log line, and so does "pt", which is not among the model's
// languages. Broken items do not make the identifier invalid.
TEST(LangIdTest, LogsBrokenReliabilityItemsAndStaysValid) {
  langid_model_writer::ModelSpec spec;
  spec.parameters = testing::IdentifierParameters("en,de");
  spec.parameters->push_back(
      {"per_lang_reliability_thresholds", "en=0.4,,de,fr=x,it=1=2,=0.5,pt=0.25"});
  spec.inputs = std::vector<langid_model_writer::InputSpec>{
      langid_model_writer::NetworkInput(testing::SmallNetworkBytes(2))};
  const AlignedBytes bytes(langid_model_writer::WriteModel(spec));
  android_log::Clear();
  const auto id = Identifier(bytes);
  EXPECT_TRUE(id->is_valid());
  std::vector<android_log::Entry> lines = android_log::Captured();
  lines.erase(lines.begin());  // the checksum's INFO line
  EXPECT_THAT(lines, ElementsAre(Error(169, "Broken token: \"de\""),
                                 Error(169, "Broken token: \"fr=x\""),
                                 Error(169, "Broken token: \"it=1=2\"")));
}

// The network has three outputs but the list names two languages, so label 2 has no code. It keeps
// its place in the ranking as "und" and is logged, rather than being dropped.
TEST(LangIdTest, LabelsBeyondTheLanguageListAreUnknown) {
  langid_model_writer::ModelSpec spec;
  spec.parameters = testing::IdentifierParameters("en,de");
  spec.inputs = std::vector<langid_model_writer::InputSpec>{
      langid_model_writer::NetworkInput(testing::SmallNetworkBytes(3))};
  const AlignedBytes bytes(langid_model_writer::WriteModel(spec));
  const auto id = Identifier(bytes);
  // Cleared after construction, so that only what the ranking itself logs is compared.
  android_log::Clear();
  const auto results = Rank(*id, "hello");
  std::vector<std::string> codes;
  for (const auto& result : results) codes.push_back(result.first);
  std::sort(codes.begin(), codes.end());
  EXPECT_THAT(codes, ElementsAre("de", "en", "und"));
  EXPECT_THAT(android_log::Captured(),
              ElementsAre(Error(203, "Softmax label 2 outside range [0, 2)")));
}

// The higher probability comes first, and equal ones are ordered by code, with a prefix such as
// "zh" before "zh-Latn". Two equal results must compare as not less in either direction, which
// std::sort requires of its comparison.
TEST(LanguageResultLessTest, OrdersByProbabilityThenCode) {
  const struct {
    LanguageResult a, b;
    bool less;
  } cases[] = {
      {{"en", 0.6f}, {"de", 0.4f}, true},  {{"de", 0.4f}, {"en", 0.6f}, false},
      {{"de", 0.5f}, {"en", 0.5f}, true},  {{"en", 0.5f}, {"de", 0.5f}, false},
      {{"zh", 0.5f}, {"zh-Latn", 0.5f}, true}, {{"en", 0.5f}, {"en", 0.5f}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageResultLess(c.a, c.b), c.less) << c.a.first << " " << c.b.first;
  }
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
