// The trainer against the identifier: a tiny model trained here loads
// through the production provider, and the identifier's probabilities match
// the trainer's own predictions.
#include "tools/langid_train/trainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/lang-id.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"
#include "tools/langid_train/corpus.h"
#include "tools/langid_train/model-config.h"

namespace langid_train {
namespace {

using nlp_moriq::mobile::lang_id::LangId;
using nlp_moriq::mobile::lang_id::LanguageResult;
using nlp_moriq::mobile::lang_id::ModelProviderFromFlatbuffer;

// Three labels in three scripts or spellings, small chunks, tiny layers.
ModelConfig TinyConfig() {
  // The labels, their order and the feature list set up here also fix what the tests below expect.
  ModelConfig c;
  c.labels = {"en", "de", "ru"};
  c.names = {"bigrams", "scripts", "unigrams"};
  c.features = {
      "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
      "use_equal_weight=false,id_dim=97,size=2)",
      "continuous-bag-of-relevant-scripts(script_detector_name=tiny-script-detector,"
      "num_supported_scripts=12)",
      "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
      "use_equal_weight=false,id_dim=41,size=1)",
  };
  // The concatenated input is 6 + 2 + 4 = 12 wide, with the chunks at offsets 0, 6 and 8.
  c.dims = {6, 2, 4};
  // These repeat id_dim=97, num_supported_scripts=12 and id_dim=41 of the features in the same
  // order. ToSparse drops items whose row lies past the matrix, so a smaller number here would
  // quietly lose features.
  c.rows = {97, 12, 41};
  c.hidden = 10;
  return c;
}

Corpus TinyCorpus(const ModelConfig& config) {
  const std::vector<std::vector<std::string>> lines = {
      {"the cat sat on the mat", "where is the station please", "this is a small house",
       "we thank you for the help", "what time is it now"},
      {"die Katze sitzt auf der Matte", "wo ist der Bahnhof bitte", "das ist ein kleines Haus",
       "wir danken dir für die Hilfe", "wie spät ist es jetzt"},
      {"кошка сидит на коврике", "где находится вокзал", "это маленький дом",
       "мы благодарим вас за помощь", "который сейчас час"},
  };
  Corpus corpus;
  corpus.labels = config.labels;
  for (const auto& label_lines : lines) {
    corpus.documents.push_back({{"doc", label_lines}});
    int64_t n = 0;
    // Counted in code points rather than bytes, or Russian would seem about twice as long: дом is
    // 3 code points but 6 bytes.
    for (const std::string& l : label_lines) n += CodePoints(l);
    corpus.code_points.push_back(n);
  }
  return corpus;
}

// Beyond plain phrases these cover the empty text, digits with punctuation, non-ASCII capitals to
// be lower-cased and a mix of two languages.
const std::vector<std::string>& ProbeTexts() {
  static const std::vector<std::string> texts = {
      "the small cat", "die kleine Katze", "маленькая кошка", "where is it", "wo ist es",
      "Hilfe bitte", "помощь", "", "1234 !?", "ÄÖÜ groß", "the Haus"};
  return texts;
}

TrainOptions TinyOptions() {
  TrainOptions o;
  o.threads = 2;
  o.epochs = 6;
  o.finetune_epochs = 2;
  o.batch = 16;
  o.learning_rate = 0.02f;
  o.finetune_rate = 0.005f;
  // Equal limits give 60 texts per label, 180 per epoch: 11 batches of 16 and a last one of 4, so
  // a short batch is trained on too.
  o.min_per_label = 60;
  o.max_per_label = 60;
  o.progress_texts = 5;
  return o;
}

// With one text per label, progress_texts is never reached and the accuracy in the progress line
// moves in thirds.
std::vector<HeldoutText> TinyHeldout() {
  return {{0, 0, "the cat is here"}, {1, 0, "die Katze ist hier"}, {2, 0, "кошка здесь"}};
}

// Trains once for the whole suite, and the tests share the outcome through static pointers. They
// must only read it, or the result of one test would depend on which ran before.
class TrainedTinyModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    config_ = new ModelConfig(TinyConfig());
    result_ = new TrainResult;
    std::string error;
    log_ = new std::vector<std::string>;
    ASSERT_TRUE(Train(*config_, TinyCorpus(*config_), TinyHeldout(), TinyOptions(),
                      [](const std::string& line) { log_->push_back(line); }, result_, &error))
        << error;
  }
  static void TearDownTestSuite() {
    delete config_;
    delete result_;
    delete log_;
  }

  // The identifier's probability of every label for text, by label index.
  static std::vector<float> EngineProbabilities(LangId& id, const std::string& text) {
    std::vector<LanguageResult> results;
    id.RankLanguages(text.data(), text.size(), &results);
    // -1 marks a label the engine didn't report. No probability is within the tests' tolerances of
    // it, so a missing label fails the comparison instead of passing as a small value.
    std::vector<float> p(config_->labels.size(), -1.0f);
    for (const auto& [code, probability] : results) {
      const auto it = std::find(config_->labels.begin(), config_->labels.end(), code);
      if (it != config_->labels.end()) p[it - config_->labels.begin()] = probability;
    }
    return p;
  }

  static ModelConfig* config_;
  static TrainResult* result_;
  static std::vector<std::string>* log_;
};

ModelConfig* TrainedTinyModel::config_ = nullptr;
TrainResult* TrainedTinyModel::result_ = nullptr;
std::vector<std::string>* TrainedTinyModel::log_ = nullptr;

TEST_F(TrainedTinyModel, LoadsThroughTheProductionProviderWithItsParameters) {
  const std::string& bytes = result_->container;
  // The provider gets a pointer into result_->container, which outlives it because the suite frees
  // result_ after the last test.
  auto provider = std::make_unique<ModelProviderFromFlatbuffer>(bytes.data(), bytes.size());
  ASSERT_TRUE(provider->is_valid());
  EXPECT_EQ(provider->GetLanguageList(), config_->labels);
  const auto& context = provider->GetParameterContext();
  EXPECT_EQ(context.Get("language_identifier_embedding_dims", ""), "6;2;4");
  EXPECT_EQ(context.Get("lang_id_lowercase_input", ""), "true");
  // Every label of the tiny model has a threshold, in code order.
  const std::string thresholds = context.Get("per_lang_reliability_thresholds", "");
  EXPECT_EQ(std::count(thresholds.begin(), thresholds.end(), '='), 3) << thresholds;
  // Thresholds are kept in a std::map keyed by code, so de comes before en and ru although the
  // labels start with en. rfind from position 0 is a prefix test.
  EXPECT_EQ(thresholds.rfind("de=", 0), 0u) << thresholds;

  const nlp_moriq::EmbeddingNetworkParams* params = provider->GetNetworkParams();
  ASSERT_EQ(params->embedding_chunk_count(), 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(params->embedding_quant_type(c), nlp_moriq::QuantizationType::UINT4);
    EXPECT_EQ(params->embedding_rows(c), config_->rows[c]);
  }
  // Train passes true for bfloat16_dense in its last build; the build between the stages asks for
  // NONE.
  EXPECT_EQ(params->hidden_quant_type(0), nlp_moriq::QuantizationType::BFLOAT16);
  EXPECT_EQ(params->softmax_quant_type(), nlp_moriq::QuantizationType::BFLOAT16);
  EXPECT_EQ(params->softmax_cols(), 3);
}

TEST_F(TrainedTinyModel, EngineMatchesTheTrainersPredictions) {
  const std::string& bytes = result_->container;
  LangId id(std::make_unique<ModelProviderFromFlatbuffer>(bytes.data(), bytes.size()));
  ASSERT_TRUE(id.is_valid());

  EngineNetwork quantised;
  std::string error;
  // Rebuilds the network from the returned float weights just as Train's last build did, so exact
  // works with the same rounded values as the container. The predictor keeps only a pointer, so
  // quantised must be built first and outlive it.
  ASSERT_TRUE(quantised.Build(result_->parameters, true, &error)) << error;
  Predictor exact(*config_, result_->parameters, &quantised);
  Predictor unquantised(*config_, result_->parameters, nullptr);
  for (const std::string& text : ProbeTexts()) {
    SCOPED_TRACE(text);
    const std::vector<float> engine = EngineProbabilities(id, text);
    const std::vector<float> same = exact.Probabilities(text);
    const std::vector<float> floats = unquantised.Probabilities(text);
    for (size_t k = 0; k < engine.size(); ++k) {
      // Same weights: only the engine's table exponential differs (its
      // terms are at most 0.55 % below the true ones).
      EXPECT_NEAR(engine[k], same[k], 0.01f) << config_->labels[k];
      // Float weights: UINT4 embeddings and bfloat16 layers on top.
      EXPECT_NEAR(engine[k], floats[k], 0.15f) << config_->labels[k];
    }
  }
}

TEST_F(TrainedTinyModel, LearnsTheTinyLanguagesAndReportsEveryEpoch) {
  const std::string& bytes = result_->container;
  LangId id(std::make_unique<ModelProviderFromFlatbuffer>(bytes.data(), bytes.size()));
  const std::vector<std::pair<std::string, int>> cases = {
      {"where is the cat", 0}, {"wo ist die Katze", 1}, {"где кошка", 2}};
  for (const auto& [text, label] : cases) {
    const std::vector<float> p = EngineProbabilities(id, text);
    EXPECT_EQ(std::max_element(p.begin(), p.end()) - p.begin(), label) << text;
  }
  // One line per epoch of either stage: 6 + 2.
  ASSERT_EQ(log_->size(), 8u);
  EXPECT_EQ(log_->front().rfind("train epoch 1/6: loss ", 0), 0u) << log_->front();
  EXPECT_EQ(log_->back().rfind("fine-tune epoch 2/2: loss ", 0), 0u) << log_->back();
}

TEST_F(TrainedTinyModel, SameInputSeedAndThreadsGiveTheSameBytes) {
  TrainResult again;
  std::string error;
  // The seed is the default of TrainOptions both times. The 2 threads matter as well, since
  // gradients are summed per thread range.
  ASSERT_TRUE(Train(*config_, TinyCorpus(*config_), TinyHeldout(), TinyOptions(),
                    [](const std::string&) {}, &again, &error));
  // EXPECT_TRUE on == keeps a mismatch from printing two binary containers.
  EXPECT_TRUE(again.container == result_->container);
  EXPECT_EQ(nlp_moriq::mobile::lang_id::ComputeModelChecksum(
                nlp_moriq::mobile::lang_id::GetModel(again.container.data(), again.container.size())),
            nlp_moriq::mobile::lang_id::ComputeModelChecksum(nlp_moriq::mobile::lang_id::GetModel(
                result_->container.data(), result_->container.size())));
}

TEST(CorpusTest, ReadsDocumentsAndRejectsMalformedLines) {
  const std::string path = ::testing::TempDir() + "/corpus_test.tsv";
  struct Case {
    std::string contents;
    bool ok;
    size_t en_documents;
  };
  // Fields are label, document and text. In the first case en has three lines but two documents, a
  // and b, and xx isn't among the accepted labels; in the second the two lines of a stay one
  // document across the gap.
  const std::vector<Case> cases = {
      {"en\ta\tone two\nen\ta\tthree\nen\tb\tfour\nxx\tc\tskipped\nde\td\tvier\n", true, 2},
      {"en\ta\tone\n\nen\ta\ttwo\n", true, 1},  // empty lines are skipped
      {"en\ta\n", false, 0},                     // a missing field
      {"en\ta\tb\tc\n", false, 0},               // one too many
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    // The temporary stream closes at the end of this statement, so the file is flushed before
    // ReadCorpus opens it, and each case overwrites the one before.
    std::ofstream(path) << c.contents;
    Corpus corpus;
    std::string error;
    ASSERT_EQ(ReadCorpus(path, {"en", "de"}, &corpus, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(":1: expected 3 fields"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(corpus.documents[0].size(), c.en_documents);
  }
  Corpus missing;
  std::string error;
  EXPECT_FALSE(ReadCorpus(path + ".absent", {"en"}, &missing, &error));
  std::remove(path.c_str());
}

TEST(CorpusTest, EpochsAreBalancedCappedAndReproducible) {
  const ModelConfig config = TinyConfig();
  Corpus corpus = TinyCorpus(config);
  // Only the count is changed, not the lines, so the sample size follows from code_points. The
  // other two labels have so little text that they get the minimum of 20, for 140 in all.
  corpus.code_points[0] = 30 * 500;  // plenty of text: capped at the maximum
  // Equal seeds in separate generators: sampling advances its generator, so a second call on a
  // would start from another state.
  std::mt19937_64 a(7), b(7);
  const std::vector<LabeledText> first = SampleEpoch(corpus, 20, 100, &a);
  const std::vector<LabeledText> second = SampleEpoch(corpus, 20, 100, &b);
  ASSERT_EQ(first.size(), 100u + 20u + 20u);
  std::vector<int> per_label(3, 0);
  for (size_t i = 0; i < first.size(); ++i) {
    ++per_label[first[i].label];
    EXPECT_EQ(first[i].text, second[i].text);
    EXPECT_LE(CodePoints(first[i].text), 200);
    EXPECT_GE(CodePoints(first[i].text), 1);
  }
  EXPECT_EQ(per_label, (std::vector<int>{100, 20, 20}));
}

}  // namespace
}  // namespace langid_train
