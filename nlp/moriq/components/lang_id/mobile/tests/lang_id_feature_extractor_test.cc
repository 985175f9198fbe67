/*
 * Checks that the embedding extractor reads its semicolon-separated parameters into parallel
 * chunks, each with its own feature extractor, name and type. The parameters go into a
 * ParameterContext first, then Setup and Init read it, and only then are sentences extracted.
 * Chunks come back in specification order, and a chunk is present even if it has no items.
 */
#include "nlp/moriq/components/lang_id/mobile/lang-id-feature-extractor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAre;

// The n-gram chunks of the built-in model, in its order.
constexpr char kNgramFeatures[] =
    "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
    "use_equal_weight=false,id_dim=2300,size=2);"
    "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
    "use_equal_weight=false,id_dim=11100,size=4);"
    "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
    "use_equal_weight=false,id_dim=11100,size=3);"
    "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
    "use_equal_weight=false,id_dim=2300,size=1)";

TEST(LangIdEmbeddingFeatureExtractorTest, BuildsOneChunkPerSpecificationUnderItsPrefix) {
  ParameterContext context;
  // The keys are the extractor's prefix, "language_identifier", followed by "_features",
  // "_embedding_names" and "_embedding_dims". The three lists are matched by position, so each
  // needs four entries in the same order.
  context.Set("language_identifier_features", kNgramFeatures);
  context.Set("language_identifier_embedding_names", "bigrams;quadgrams;trigrams;unigrams");
  context.Set("language_identifier_embedding_dims", "18;18;18;18");
  LangIdEmbeddingFeatureExtractor extractor;
  EXPECT_EQ(extractor.ParameterPrefix(), "language_identifier");
  extractor.Setup(context);
  extractor.Init(context);

  ASSERT_EQ(extractor.NumExtractors(), 4u);
  // The id_dim values in specification order, that is for sizes 2, 4, 3 and 1.
  const int64_t domains[] = {2300, 11100, 11100, 2300};
  for (size_t i = 0; i < 4; ++i) {
    const auto& types = extractor.extractor(i).feature_types();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_TRUE(types[0]->is_continuous());
    EXPECT_EQ(types[0]->base(), 0);
    EXPECT_EQ(types[0]->DomainSizeOf(), domains[i]);
  }
  EXPECT_THAT(extractor.embedding_names(),
              ElementsAre("bigrams", "quadgrams", "trigrams", "unigrams"));

  // "^hi$": 3 bigrams, 1 quadgram, 2 trigrams, 4 unigrams.
  const std::vector<FeatureItems> chunks = extractor.ExtractChunkFeatures({"^hi$"});
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].size(), 3u);
  EXPECT_EQ(chunks[1].size(), 1u);
  EXPECT_EQ(chunks[2].size(), 2u);
  EXPECT_EQ(chunks[3].size(), 4u);
  // Bucket 653 is where "^h" falls with 2300 buckets, the same value the n-gram feature's own test
  // expects, so the chunk's extractor really received its id_dim and size.
  EXPECT_EQ(ContinuousFeatureId(chunks[0][0].value), 653u);
  EXPECT_EQ(chunks[0][0].type, extractor.extractor(0).feature_types()[0]);

  // A sentence without tokens still gives four chunks, so a caller can index them by position
  // without checking for gaps.
  const std::vector<FeatureItems> empty = extractor.ExtractChunkFeatures({});
  ASSERT_EQ(empty.size(), 4u);
  for (const FeatureItems& chunk : empty) EXPECT_EQ(chunk.size(), 0u);
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
