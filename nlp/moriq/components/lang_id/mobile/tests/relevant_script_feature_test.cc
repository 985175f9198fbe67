/*
 * Checks a feature that describes a sentence by the share of its characters in each script. Build
 * makes an extractor from a specification string, a script detector is looked up by the name given
 * there, and Extract returns pairs of script number and weight. Tables of sentences cover the two
 * real detectors, the script bound and broken UTF-8, and a recording detector shows which bytes
 * are passed on for classification. Later tests cover reuse, feature types, the feature among its
 * neighbours in a full model setup, and the handling of bad specifications.
 */
#include "nlp/moriq/components/lang_id/mobile/features/relevant-script-feature.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/lang_id/mobile/lang-id-feature-extractor.h"
#include "nlp/moriq/components/lang_id/mobile/script/script-detector.h"
#include "nlp/moriq/components/lang_id/mobile/tests/lang_id_test_support.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;

// Selects the detector whose numbers appear in the hand-made tables: 8 is Cyrillic, 25 Latin, and
// 103 takes characters such as digits and punctuation.
constexpr char kApproxSpec[] =
    "continuous-bag-of-relevant-scripts(script_detector_name=approx-unicode-script-detector)";

struct Case {
  const char* label;
  LightSentence sentence;
  Items items;
};

// One extractor serves all the cases in turn, so counts left over from one sentence would spoil
// the next. Items are compared in order, by rising script number.
void ExpectItems(const std::string& spec, const std::vector<Case>& cases) {
  auto extractor = Build(spec);
  for (const Case& c : cases) {
    EXPECT_THAT(Extract(*extractor, c.sentence), ElementsAreArray(c.items)) << c.label;
  }
}

// A weight is the script's characters divided by all counted characters of the sentence, across
// tokens. "^Hello$" and "^мир$" have 5 Latin and 3 Cyrillic letters, giving 5/8 and 3/8. The marks
// at the ends of a token are left out, but the same character inside a word counts as 103. A
// dropped script leaves the total as well: one Latin letter beside one dropped character still
// weighs 1, not 1/2.
TEST(RelevantScriptFeatureTest, ApproximateScriptsWorkedOutByHand) {
  ExpectItems(
      kApproxSpec,
      {
          {"three Latin letters", {"^abc$"}, {{25, 1.0f}}},
          {"Cyrillic only", {"^Привет$", "^мир$"}, {{8, 1.0f}}},
          {"Cyrillic before Latin by script number",
           {"^Hello$", "^мир$"},
           {{8, 3.0f / 8}, {25, 5.0f / 8}}},
          {"an ellipsis has no script", {"^a\u2026b$"}, {{25, 2.0f / 3}, {103, 1.0f / 3}}},
          {"a one-letter token counts its letter", {"^x$"}, {{25, 1.0f}}},
          {"the marks alone count nothing", {"^$"}, {}},
          {"a mark inside a word counts", {"^a^b$"}, {{25, 2.0f / 3}, {103, 1.0f / 3}}},
          {"no tokens", {}, {}},
          {"Greek then Latin in one token", {"^Ωmega$"}, {{14, 0.2f}, {25, 0.8f}}},
          {"Han, Katakana and the Common prolonged sound mark",
           {"^東京タワー$"},
           {{17, 0.4f}, {22, 0.4f}, {103, 0.2f}}},
          {"Hangul then Latin", {"^서울Seoul$"}, {{18, 2.0f / 7}, {25, 5.0f / 7}}},
          {"digits have no script", {"^abc123$"}, {{25, 0.5f}, {103, 0.5f}}},
          {"Arabic and Hebrew tokens", {"^مرحبا$", "^שלום$"}, {{2, 5.0f / 9}, {19, 4.0f / 9}}},
          {"scripts from 172 up are dropped", {"^a\U00010D00$"}, {{25, 1.0f}}},
          {"only a dropped script: nothing", {"^\U00010D00\U00010D01$"}, {}},
      });
}

// A script counts only if its number is below the bound. With 26 Latin, number 25, is still in;
// with 25 it drops out and the 3 Cyrillic letters make up the whole, 3/3. With 8 Cyrillic goes too
// and nothing is left. The same step is tried at 103 and 104.
TEST(RelevantScriptFeatureTest, NumSupportedScriptsBoundsTheCountedScripts) {
  const LightSentence hello_world = {"^Hello$", "^мир$"};
  const LightSentence a_one = {"^a1$"};
  struct BoundCase {
    int num_supported_scripts;
    LightSentence sentence;
    Items items;
  };
  const BoundCase cases[] = {
      {26, hello_world, {{8, 3.0f / 8}, {25, 5.0f / 8}}},
      {25, hello_world, {{8, 1.0f}}},
      {9, hello_world, {{8, 1.0f}}},
      {8, hello_world, {}},
      {104, a_one, {{25, 0.5f}, {103, 0.5f}}},
      {103, a_one, {{25, 1.0f}}},
      {0, hello_world, {}},
  };
  for (const BoundCase& c : cases) {
    const std::string spec =
        "continuous-bag-of-relevant-scripts(script_detector_name=approx-unicode-script-detector,"
        "num_supported_scripts=" +
        std::to_string(c.num_supported_scripts) + ")";
    auto extractor = Build(spec);
    // The bound is also the domain size of the feature type, and zero is a legal value for it.
    EXPECT_EQ(extractor->feature_types()[0]->DomainSizeOf(), c.num_supported_scripts);
    EXPECT_THAT(Extract(*extractor, c.sentence), ElementsAreArray(c.items)) << spec;
  }
}

// This detector numbers scripts differently from the approximate one, so the tables cannot be
// shared. In "mañana" five letters are single bytes, script 1, and the ñ takes two bytes, script
// 2, hence 5/6 and 1/6.
TEST(RelevantScriptFeatureTest, TinyDetectorIsTheDefault) {
  const std::vector<Case> cases = {
      {"n with tilde is a two-byte character", {"^mañana$"}, {{1, 5.0f / 6}, {2, 1.0f / 6}}},
      {"an emoji inside a word", {"^a\U0001F600b$"}, {{1, 2.0f / 3}, {4, 1.0f / 3}}},
      {"Cyrillic", {"^Жa$"}, {{1, 0.5f}, {6, 0.5f}}},
      {"Hiragana", {"^こんにちは$"}, {{10, 1.0f}}},
  };
  ExpectItems("continuous-bag-of-relevant-scripts", cases);
  ExpectItems("continuous-bag-of-relevant-scripts(script_detector_name=\"\")", cases);
  ExpectItems("continuous-bag-of-relevant-scripts(script_detector_name=tiny-script-detector)",
              cases);
}

// The lead byte alone decides how many bytes a character takes; continuation bytes are not
// checked. D0 followed by "a" is therefore one Cyrillic character, not a Cyrillic and a Latin one.
// A character that would reach into the end mark is dropped: E2 80 needs a third byte, and the
// closing mark does not serve as one. Characters already counted before it remain.
TEST(RelevantScriptFeatureTest, InvalidAndTruncatedUtf8) {
  ExpectItems(
      kApproxSpec,
      {
          {"three-byte lead with one byte left", {"^\xE2$"}, {}},
          {"three-byte lead with two bytes left", {"^\xE2\x80$"}, {}},
          {"four-byte lead with two bytes left", {"^\xF0\x9F$"}, {}},
          {"truncated last character, no end mark", {"^a\xC3"}, {{25, 1.0f}}},
          {"whole character, then a truncated one", {"^\xE2\x80\xA6\xE2$"}, {{103, 1.0f}}},
          {"a lead byte takes the next byte ('a'), whatever it is", {"^\xD0\x61$"}, {{8, 1.0f}}},
          {"a stray continuation byte is one character", {"^\x80\x61$"}, {{25, 0.5f}, {103, 0.5f}}},
          {"a two-byte first character is skipped whole", {"\xD0\x96\x61\x62"}, {{25, 1.0f}}},
          {"an empty token", {""}, {}},
          {"a lone mark", {"^"}, {}},
      });
}

// Records every character it is asked about and calls a character of n bytes
// script n - 2: one-byte characters get -1, a script that is never counted.
class RecordingScriptDetector : public ScriptDetector {
 public:
  // Holds the address that was passed in, not a copy of the text, so that the test can work out
  // the place inside the token. It is meaningful only while the sentence exists.
  struct Call {
    const char* bytes;
    int num_bytes;
  };

  // The extractor obtains its detector through the registry and the test has no hold on that
  // object, so the record is shared by all instances. It also lets the const ScriptOf write to it.
  // The vector is never destroyed, and its contents stay until someone clears them.
  static std::vector<Call>& calls() {
    static std::vector<Call>* const instance = new std::vector<Call>;
    return *instance;
  }

  int ScriptOf(const char* bytes, int num_bytes) const override {
    calls().push_back({bytes, num_bytes});
    return num_bytes - 2;
  }
  // The largest value ScriptOf gives for UTF-8, from a four-byte character: 4 - 2.
  int MaxScript() const override { return 2; }
};

TEST(RelevantScriptFeatureTest, ClassifiesOnlyWholeCharactersInsideTheirToken) {
  // The static variable makes the registration run once per process, so the result stays true if
  // the test is repeated. It has to come before Build, which looks the detector up by name.
  static const bool registered = RegisterComponent<ScriptDetector, RecordingScriptDetector>(
      "recording-script-detector", "recording-script-detector.h", 1);
  ASSERT_TRUE(registered);
  auto extractor =
      Build("continuous-bag-of-relevant-scripts(script_detector_name=recording-script-detector)");

  // Each token's (offset, length) calls; truncated characters sit at the
  // ends, where their bytes would run past the token.
  struct TokenCase {
    std::string token;
    std::vector<std::pair<size_t, int>> calls;
  };
  // Offsets count bytes from the start of the token, with the opening mark at 0. In the last row
  // the ellipsis takes bytes 1 to 3, the emoji 4 to 7, and "b" is at 8. In the row before, F0 at
  // offset 3 would need bytes up to 6, but the token ends at 5, so there is no call for it.
  std::vector<TokenCase> cases = {
      {"^\xE2$", {}},
      {"^a\xC3", {{1, 1}}},
      {"^\xD0\x61$", {{1, 2}}},
      {"", {}},
      {"^", {}},
      {"^ab\xF0\x9F\x98", {{1, 1}, {2, 1}}},
      {"^\u2026\U0001F600b$", {{1, 3}, {4, 4}, {8, 1}}},
  };
  // Long enough to live on the heap, where a read past it is caught by the
  // address sanitizer too.
  TokenCase long_token{"^" + std::string(40, 'x') + "\xF0", {}};
  // The 40 letters sit at offsets 1 to 40. The lead byte at 41 is truncated and must cause no
  // call.
  for (size_t offset = 1; offset <= 40; ++offset) long_token.calls.emplace_back(offset, 1);
  cases.push_back(long_token);

  LightSentence sentence;
  // (token, offset, length) of each call.
  std::vector<std::tuple<size_t, size_t, int>> expected;
  for (size_t t = 0; t < cases.size(); ++t) {
    sentence.push_back(cases[t].token);
    for (const auto& [offset, length] : cases[t].calls) expected.emplace_back(t, offset, length);
  }
  // The record is shared, so it is emptied right before the extraction to be examined.
  RecordingScriptDetector::calls().clear();
  const Items items = Extract(*extractor, sentence);

  std::vector<std::tuple<size_t, size_t, int>> actual;
  for (const RecordingScriptDetector::Call& call : RecordingScriptDetector::calls()) {
    bool inside = false;
    // Finds the token by address. This works because the detector is expected to be given pointers
    // into the strings of this very sentence, which must not change between the extraction and
    // this loop.
    for (size_t t = 0; t < sentence.size() && !inside; ++t) {
      const char* begin = sentence[t].data();
      // The end of a call may equal the end of the token, one past its last byte, but not exceed
      // it.
      if (call.bytes >= begin && call.bytes + call.num_bytes <= begin + sentence[t].size()) {
        actual.emplace_back(t, static_cast<size_t>(call.bytes - begin), call.num_bytes);
        inside = true;
      }
    }
    EXPECT_TRUE(inside) << "a call reaches past its token";
  }
  // Compares the order of calls as well: token by token, and from left to right within a token.
  EXPECT_EQ(actual, expected);
  // One two-byte, one three-byte and one four-byte character are counted, as scripts 0, 1 and 2.
  // The many one-byte characters get -1 and enter neither the items nor the total, so each weight
  // is 1/3.
  EXPECT_THAT(items, ElementsAre(std::make_pair(0u, 1.0f / 3), std::make_pair(1u, 1.0f / 3),
                                 std::make_pair(2u, 1.0f / 3)));
}

// Two extractors with different detectors are used by turns, so state shared between them or kept
// from an earlier sentence would change a result. Weights are compared exactly, not within a
// tolerance.
TEST(RelevantScriptFeatureTest, RepeatedAndInterleavedCallsGiveIdenticalItems) {
  auto approx = Build(kApproxSpec);
  auto tiny = Build("continuous-bag-of-relevant-scripts");
  const LightSentence first = {"^Hello$", "^мир$"};
  const LightSentence second = {"^東京$", "^a1$"};
  const Items approx_first = Extract(*approx, first);
  const Items tiny_second = Extract(*tiny, second);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Extract(*tiny, second), tiny_second);
    EXPECT_EQ(Extract(*approx, first), approx_first);
  }
  // A new sentence on the used extractor: two Han characters, one Latin letter and one digit out
  // of four.
  EXPECT_THAT(Extract(*approx, second),
              ElementsAre(std::make_pair(17u, 0.5f), std::make_pair(25u, 0.25f),
                          std::make_pair(103u, 0.25f)));
}

// The name repeats the parameters written in the specification, with their values in quotes.
// Defaults are not spelled out, so the plain feature has a bare name although its domain size is
// the default 172.
TEST(RelevantScriptFeatureTest, FeatureTypeIsContinuousNamedBySpecification) {
  struct TypeCase {
    std::string spec;
    std::string name;
    int64_t domain_size;
  };
  const TypeCase cases[] = {
      {kApproxSpec,
       "continuous-bag-of-relevant-scripts(script_detector_name=\"approx-unicode-script-"
       "detector\")",
       172},
      {"continuous-bag-of-relevant-scripts", "continuous-bag-of-relevant-scripts", 172},
      {"continuous-bag-of-relevant-scripts(num_supported_scripts=12)",
       "continuous-bag-of-relevant-scripts(num_supported_scripts=\"12\")", 12},
  };
  for (const TypeCase& c : cases) {
    auto extractor = Build(c.spec);
    ASSERT_EQ(extractor->feature_types().size(), 1u);
    const FeatureType& type = *extractor->feature_types()[0];
    EXPECT_EQ(type.name(), c.name);
    EXPECT_TRUE(type.is_continuous());
    EXPECT_EQ(type.DomainSizeOf(), c.domain_size);
    EXPECT_EQ(type.base(), 0);
    EXPECT_STREQ(extractor->functions()[0]->RegistryName(), "light sentence feature function");
    EXPECT_NE(dynamic_cast<RelevantScriptFeature*>(extractor->functions()[0].get()), nullptr);
  }
}

TEST(RelevantScriptFeatureTest, BuiltInModelChunksSetUp) {
  ParameterContext context;
  // Features, embedding names and dimensions are three lists separated by semicolons and matched
  // by position. The script feature is third in each, so it is found at index 2 below, with
  // dimension 8.
  context.Set("language_identifier_features",
              "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
              "use_equal_weight=false,id_dim=2300,size=2);"
              "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
              "use_equal_weight=false,id_dim=11100,size=4);"
              "continuous-bag-of-relevant-scripts(script_detector_name=approx-unicode-script-"
              "detector);"
              "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
              "use_equal_weight=false,id_dim=11100,size=3);"
              "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
              "use_equal_weight=false,id_dim=2300,size=1)");
  context.Set("language_identifier_embedding_names",
              "bigrams;quadgrams;relevant-scripts;trigrams;unigrams");
  context.Set("language_identifier_embedding_dims", "18;18;8;18;18");
  LangIdEmbeddingFeatureExtractor extractor;
  extractor.Setup(context);
  extractor.Init(context);
  ASSERT_EQ(extractor.NumExtractors(), 5u);
  // The n-gram features have their id_dim as domain size, and the script feature has its default
  // number of scripts.
  const int64_t domains[] = {2300, 11100, 172, 11100, 2300};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(extractor.extractor(i).feature_types().size(), 1u);
    EXPECT_TRUE(extractor.extractor(i).feature_types()[0]->is_continuous());
    EXPECT_EQ(extractor.extractor(i).feature_types()[0]->DomainSizeOf(), domains[i]);
  }
  const std::vector<FeatureItems> chunks = extractor.ExtractChunkFeatures({"^Hello$", "^мир$"});
  ASSERT_EQ(chunks.size(), 5u);
  Items scripts;
  // An item packs the script number and the weight into one value, which the two helpers take
  // apart. Its type must be the very object that the extractor owns, as pointers are compared
  // here.
  for (const FeatureItems::Item& item : chunks[2]) {
    EXPECT_EQ(item.type, extractor.extractor(2).feature_types()[0]);
    scripts.emplace_back(ContinuousFeatureId(item.value), ContinuousFeatureWeight(item.value));
  }
  EXPECT_THAT(scripts, ElementsAre(std::make_pair(8u, 3.0f / 8), std::make_pair(25u, 5.0f / 8)));
}

class RelevantScriptFeatureLogTest : public base_logging::LogOutputTest {};

// The feature is already registered when the test starts, so this call is the second one. The
// extraction at the end shows that the refusal leaves the first registration working.
TEST_F(RelevantScriptFeatureLogTest, SecondRegistrationIsRefusedAndLogged) {
  StartStderrCapture();
  EXPECT_FALSE(RegisterRelevantScriptFeature());
  StopStderrCapture();
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray(RefusedRegistrationLog("continuous-bag-of-relevant-scripts",
                                                      "relevant-script-feature.h:39")));
  auto extractor = Build(kApproxSpec);
  EXPECT_THAT(Extract(*extractor, {"^abc$"}), ElementsAre(std::make_pair(25u, 1.0f)));
}

// An unknown detector is not fatal. The log is read before Extract runs, so both errors come from
// Build; the feature keeps its type and domain size but gives no items, even for text that the
// other detectors would count.
TEST_F(RelevantScriptFeatureLogTest, UnregisteredDetectorLogsAndCountsNothing) {
  StartStderrCapture();
  auto extractor =
      Build("continuous-bag-of-relevant-scripts(script_detector_name=no-such-detector)");
  StopStderrCapture();
  EXPECT_THAT(
      android_log::Captured(),
      ElementsAre(
          android_log::Entry{
              6, "native", "registry.h:160 Unknown script detector component: no-such-detector\n"},
          android_log::Entry{6, "native",
                             "registry.h:237 Unknown RegisterableClass no-such-detector\n"}));
  EXPECT_EQ(extractor->feature_types()[0]->DomainSizeOf(), 172);
  EXPECT_THAT(Extract(*extractor, {"^abc$", "^мир$"}), ElementsAre());
}

using RelevantScriptFeatureDeathTest = base_logging::LogOutputTest;

// EXPECT_EXIT runs Build in a child process, so the abort does not end the test program. Text that
// is no number fails while parsing, and so does 2147483647, although it fits an int. The value -1
// parses and is stopped later, by the check on the domain size.
TEST_F(RelevantScriptFeatureDeathTest, BadParameterValuesAreFatal) {
  struct DeathCase {
    const char* spec;
    const char* report;
  };
  const DeathCase cases[] = {
      {"continuous-bag-of-relevant-scripts(num_supported_scripts=many)",
       "feature-extractor.cc:89 Check failed: LiteAtoi(value_str, &value) \n"},
      {"continuous-bag-of-relevant-scripts(num_supported_scripts=2147483647)",
       "feature-extractor.cc:89 Check failed: LiteAtoi(value_str, &value) \n"},
      {"continuous-bag-of-relevant-scripts(num_supported_scripts=-1)",
       "feature-extractor.cc:35 Check failed: domain_size >= 0 (-1 vs. 0) Illegal domain size "
       "for feature continuous-bag-of-relevant-scripts(num_supported_scripts=\"-1\"): -1\n"},
  };
  for (const DeathCase& c : cases) {
    EXPECT_EXIT(Build(c.spec), KilledBySignal(SIGABRT), HasSubstr(c.report)) << c.spec;
  }
}

// Build has already initialized the function and thereby set its feature type. Init requires that
// pointer to be null, so a function can be initialized once only.
TEST_F(RelevantScriptFeatureDeathTest, SecondInitIsFatal) {
  auto extractor = Build(kApproxSpec);
  EXPECT_EXIT(extractor->functions()[0]->Init(ParameterContext()), KilledBySignal(SIGABRT),
              HasSubstr("feature-extractor.h:259 Check failed: feature_type_ == nullptr ("));
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
