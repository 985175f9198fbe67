/*
 * Checks how an embedding feature extractor splits its three semicolon-separated parameters into
 * chunks and what it extracts for each chunk. The tests build a ParameterContext, call Setup and
 * then Init with it, and extract features from a small TestInput.
 */
#include "nlp/moriq/components/common/mobile/embedding-feature-extractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/common/mobile/tests/test_features.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using ::testing::ElementsAre;

// Registers the test features before each test, after the base class set-up, so that the
// specifications can name count-values.
class EmbeddingFeatureExtractorTest : public base_logging::LogOutputTest {
 protected:
  void SetUp() override {
    LogOutputTest::SetUp();
    RegisterTestFeatures();
  }

  // The keys carry the prefix "test_", under which the tests expect TestEmbeddingFeatureExtractor
  // to find its parameters.
  static ParameterContext Context(const std::string& features, const std::string& names,
                                  const std::string& dims) {
    ParameterContext context;
    context.Set("test_features", features);
    context.Set("test_embedding_names", names);
    context.Set("test_embedding_dims", dims);
    return context;
  }
};

// Semicolons separate chunks while spaces separate features inside one chunk, so the second chunk
// holds two features. The width "0x5" is read as hexadecimal and gives 5.
TEST_F(EmbeddingFeatureExtractorTest, OneExtractorAndOneVectorPerChunk) {
  TestEmbeddingFeatureExtractor extractor;
  const ParameterContext context =
      Context("count-values;count-values(domain=3) count-values:other", "first;second", "4;0x5");
  extractor.Setup(context);
  extractor.Init(context);
  EXPECT_THAT(extractor.embedding_fml(),
              ElementsAre("count-values", "count-values(domain=3) count-values:other"));
  EXPECT_THAT(extractor.embedding_names(), ElementsAre("first", "second"));
  EXPECT_THAT(extractor.embedding_dims(), ElementsAre(4, 5));
  ASSERT_EQ(extractor.NumExtractors(), 2u);
  // Types are numbered within their own extractor.
  EXPECT_EQ(extractor.extractor(1).feature_types()[1]->base(), 1);

  const std::vector<FeatureItems> chunks = extractor.ExtractChunkFeatures(TestInput{{1, 2}});
  ASSERT_EQ(chunks.size(), 2u);
  // One item comes out per feature: one for the first chunk and two for the second, in the order
  // of the specification.
  ASSERT_EQ(chunks[0].size(), 1u);
  EXPECT_EQ(chunks[0][0].value, 2);
  EXPECT_EQ(chunks[0][0].type, extractor.extractor(0).feature_types()[0]);
  ASSERT_EQ(chunks[1].size(), 2u);
  EXPECT_EQ(chunks[1][1].type->name(), "other");
}

// The number of widths decides the number of vectors. Two feature chunks with one width give one
// vector; one feature chunk with three widths gives three, of which the last two are empty.
TEST_F(EmbeddingFeatureExtractorTest, VectorsFollowTheWidthsWhenCountsDiffer) {
  TestEmbeddingFeatureExtractor fewer_widths;
  ParameterContext context = Context("count-values;count-values", "a;b", "4");
  fewer_widths.Setup(context);
  fewer_widths.Init(context);
  const auto one = fewer_widths.ExtractChunkFeatures(TestInput{{1}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size(), 1u);

  TestEmbeddingFeatureExtractor more_widths;
  context = Context("count-values", "a", "4;4;4");
  more_widths.Setup(context);
  more_widths.Init(context);
  const auto three = more_widths.ExtractChunkFeatures(TestInput{{1}});
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].size(), 1u);
  EXPECT_EQ(three[1].size(), 0u);
  EXPECT_EQ(three[2].size(), 0u);
}

// With no parameters set, Setup and Init still complete, and extraction gives an empty list
// instead of failing.
TEST_F(EmbeddingFeatureExtractorTest, MissingParametersGiveNoChunks) {
  TestEmbeddingFeatureExtractor extractor;
  const ParameterContext empty;
  extractor.Setup(empty);
  extractor.Init(empty);
  EXPECT_EQ(extractor.NumExtractors(), 0u);
  EXPECT_TRUE(extractor.ExtractChunkFeatures(TestInput{{1}}).empty());
}

using EmbeddingFeatureExtractorDeathTest = EmbeddingFeatureExtractorTest;

// The failure comes from Setup, before Init is reached: "4" parses and "x" does not. The expected
// text includes the reported file and line of the check.
TEST_F(EmbeddingFeatureExtractorDeathTest, WidthThatIsNoIntegerIsFatal) {
  TestEmbeddingFeatureExtractor extractor;
  EXPECT_EXIT(extractor.Setup(Context("count-values;count-values", "a;b", "4;x")),
              ::testing::KilledBySignal(SIGABRT),
              ::testing::HasSubstr("native : embedding-feature-extractor.cc:43 Check failed: "
                                   "LiteAtoi(dim_str, &dim) \n"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
