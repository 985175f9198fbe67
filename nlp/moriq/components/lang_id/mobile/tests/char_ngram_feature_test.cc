/*
 * Checks how the n-gram feature turns a sentence of tokens into weighted buckets, and which
 * parameters it refuses. NgramSpec writes the specification text, Build makes an initialised
 * extractor from it, and Extract returns that extractor's (bucket, weight) pairs in output order.
 * In the expected pairs no n-gram spans two tokens, and a weight is the bucket's count divided by
 * the n-gram count of the whole sentence. Refused parameters abort the process, so they are tried
 * in death tests.
 */
#include "nlp/moriq/components/lang_id/mobile/features/char-ngram-feature.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/lang_id/mobile/tests/lang_id_test_support.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::KilledBySignal;

// The three flags are fixed at the values the feature accepts; UnsupportedParametersAreFatal shows
// that the opposite of each one aborts.
std::string NgramSpec(int id_dim, int size) {
  return "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
         "use_equal_weight=false,id_dim=" +
         std::to_string(id_dim) + ",size=" + std::to_string(size) + ")";
}

// A token of c characters yields c - n + 1 n-grams, or none if it is shorter than n. For "^hi$"
// and "^ha$" with n = 2 that is 3 + 3 = 6; both start with "^h", so bucket 653 gets 2/6 and the
// other four get 1/6 each. Buckets are listed in the order they are first hit, not by id.
TEST(ContinuousBagOfNgramsTest, ItemsWorkedOutByHand) {
  struct Case {
    const char* label;
    int id_dim;
    int size;
    LightSentence sentence;
    Items items;
  };
  // Pairs are compared with exact float equality, so the expected weights are written as the same
  // kind of quotient, count over total, rather than as rounded decimals.
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {"bigrams of ^hi$", 2300, 2, {"^hi$"}, {{653, third}, {981, third}, {1048, third}}},
      {"the whole token as quadgram", 2300, 4, {"^hi$"}, {{2162, 1.0f}}},
      {"token shorter than n", 2300, 5, {"^hi$"}, {}},
      {"trigrams of ^hi$", 2300, 3, {"^hi$"}, {{215, 0.5f}, {1999, 0.5f}}},
      {"unigrams count the markers", 2300, 1, {"^a$"}, {{2152, third}, {1996, third}, {668, third}}},
      {"a two-byte character is one character", 2300, 3, {"^\xc3\x9f$"}, {{1866, 1.0f}}},
      {"a shared bucket weighs 2 / total", 2300, 2, {"^hi$", "^ha$"},
       {{653, 2.0f / 6}, {981, 1.0f / 6}, {1048, 1.0f / 6}, {1552, 1.0f / 6}, {1489, 1.0f / 6}}},
      {"one bucket takes everything", 1, 2, {"^hi$", "^ok$"}, {{0, 1.0f}}},
      {"tokens shorter than n contribute nothing", 2300, 4, {"^a$", "^ok$"}, {{84, 1.0f}}},
      {"no tokens", 2300, 2, {}, {}},
      {"first-hit order across tokens", 11100, 2, {"^ok$", "^hi$"},
       {{4576, 1.0f / 6}, {3460, 1.0f / 6}, {5775, 1.0f / 6}, {9453, 1.0f / 6},
        {7281, 1.0f / 6}, {4648, 1.0f / 6}}},
  };
  for (const Case& c : cases) {
    auto extractor = Build(NgramSpec(c.id_dim, c.size));
    EXPECT_THAT(Extract(*extractor, c.sentence), ElementsAreArray(c.items)) << c.label;
  }
}

TEST(ContinuousBagOfNgramsTest, TruncatedCharacterEndsWithItsToken) {
  // 0xE2 announces three bytes but only '$' follows: the last character is
  // the two remaining bytes, and nothing past the token is read.
  auto extractor = Build(NgramSpec(11100, 1));
  const Items items = Extract(*extractor, {std::string("^\xe2$")});
  // The two unigrams are '^' and the pair 0xE2 '$', hence a weight of 1/2 each. The assertion
  // stops the test before items[0] is read from an empty result.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first, 2952u);
  EXPECT_EQ(items[0].second, 0.5f);
}

// Two extractors with different sizes and dimensions take turns on two sentences. Counts or
// buckets left over from an earlier call, or shared between the extractors, would change a later
// result.
TEST(ContinuousBagOfNgramsTest, RepeatedAndInterleavedCallsGiveIdenticalItems) {
  auto bigrams = Build(NgramSpec(2300, 2));
  auto trigrams = Build(NgramSpec(11100, 3));
  const LightSentence first = {"^hello$", "^world$"};
  const LightSentence second = {"^hi$", "^\xc3\x9f\xc3\x9f$"};
  const Items bigrams_first = Extract(*bigrams, first);
  const Items trigrams_first = Extract(*trigrams, first);
  const Items bigrams_second = Extract(*bigrams, second);
  const Items trigrams_second = Extract(*trigrams, second);
  EXPECT_EQ(trigrams_second.size(), 4u);  // two per token
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(Extract(*bigrams, first), bigrams_first);
    EXPECT_EQ(Extract(*trigrams, second), trigrams_second);
    EXPECT_EQ(Extract(*bigrams, second), bigrams_second);
    EXPECT_EQ(Extract(*trigrams, first), trigrams_first);
  }
  // Each seven-character token has 6 bigrams, so the weights are multiples of 1/12. These are
  // rounded in binary, so the sum is compared with a tolerance. Colliding bigrams would not change
  // it, since their counts add up in one bucket.
  float sum = 0;
  for (const auto& [bucket, weight] : bigrams_first) sum += weight;
  EXPECT_FLOAT_EQ(sum, 1.0f);
}

// The type's name is the specification written back with every value in quotes, although NgramSpec
// leaves them bare. Code that looks a type up by name has to use the quoted form.
TEST(ContinuousBagOfNgramsTest, FeatureTypeIsContinuousNamedBySpecification) {
  auto extractor = Build(NgramSpec(2300, 2));
  ASSERT_EQ(extractor->feature_types().size(), 1u);
  const FeatureType& type = *extractor->feature_types()[0];
  EXPECT_EQ(type.name(),
            "continuous-bag-of-ngrams(include_terminators=\"true\",include_spaces=\"false\","
            "use_equal_weight=\"false\",id_dim=\"2300\",size=\"2\")");
  EXPECT_TRUE(type.is_continuous());
  EXPECT_EQ(type.DomainSizeOf(), 2300);
  EXPECT_EQ(type.base(), 0);
}

// include_terminators has to be given even here, because its own default is refused.
TEST(ContinuousBagOfNgramsTest, DefaultsAreIdDim10000AndSize3) {
  auto extractor = Build("continuous-bag-of-ngrams(include_terminators=true)");
  EXPECT_EQ(extractor->feature_types()[0]->DomainSizeOf(), 10000);
  const Items items = Extract(*extractor, {"^hi$"});
  EXPECT_EQ(items.size(), 2u);  // two trigrams
}

class ContinuousBagOfNgramsLogTest : public base_logging::LogOutputTest {};

// The name is already taken when this body runs, so the call returns false and logs two errors,
// the registry's and then the header's. The second one includes a line number of the header and
// must follow it when that line moves.
TEST_F(ContinuousBagOfNgramsLogTest, SecondRegistrationIsRefusedAndLogged) {
  StartStderrCapture();
  EXPECT_FALSE(RegisterContinuousBagOfNgramsFunction());
  StopStderrCapture();
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray(RefusedRegistrationLog("continuous-bag-of-ngrams",
                                                      "char-ngram-feature.h:64")));
}

using ContinuousBagOfNgramsDeathTest = base_logging::LogOutputTest;

// EXPECT_EXIT runs Build in a child process, so the abort ends only the child, and its stderr is
// searched for the report. The bare name fails like include_terminators=false, which shows the
// default. An id_dim of 2147483647 is stopped earlier than 0 or -3: the number parser rejects it
// before the range check is reached.
TEST_F(ContinuousBagOfNgramsDeathTest, UnsupportedParametersAreFatal) {
  struct Case {
    const char* spec;
    const char* report;
  };
  const Case cases[] = {
      {"continuous-bag-of-ngrams(include_terminators=false)",
       "char-ngram-feature.cc:34 Check failed: include_terminators Currently, we support only "
       "include_terminators=true\n"},
      {"continuous-bag-of-ngrams",
       "char-ngram-feature.cc:34 Check failed: include_terminators Currently, we support only "
       "include_terminators=true\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,include_spaces=true)",
       "char-ngram-feature.cc:38 Check failed: !include_spaces Currently, we support only "
       "include_spaces=false\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,use_equal_weight=true)",
       "char-ngram-feature.cc:42 Check failed: !use_equal_ngram_weight Currently, we support "
       "only use_equal_weight=false\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,id_dim=0)",
       "Check failed: ngram_id_dimension_ >= 1 (0 vs. 1) id_dim must be at least 1\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,id_dim=-3)",
       "Check failed: ngram_id_dimension_ >= 1 (-3 vs. 1) id_dim must be at least 1\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,size=0)",
       "Check failed: ngram_size_ >= 1 (0 vs. 1) size must be at least 1\n"},
      {"continuous-bag-of-ngrams(include_terminators=true,id_dim=2147483647)",
       "feature-extractor.cc:89 Check failed: LiteAtoi(value_str, &value) \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(Build(c.spec), KilledBySignal(SIGABRT), HasSubstr(c.report)) << c.spec;
  }
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
