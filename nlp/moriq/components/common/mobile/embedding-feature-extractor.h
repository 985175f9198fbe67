// The feature extractor of an embedding network: one feature extractor per
// embedding chunk, each built from one feature specification, producing one
// feature vector per chunk for each input.
//
// Parameters, under the prefix P that a subclass names:
//   P_features         feature specifications, separated by ';'
//   P_embedding_names  chunk names, separated by ';'
//   P_embedding_dims   chunk widths, separated by ';'
// Life cycle: Setup, Init, then ExtractChunkFeatures per input. Extraction on
// one object must not overlap (feature functions may keep working storage).
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_FEATURE_EXTRACTOR_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_FEATURE_EXTRACTOR_H_

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-items.h"
#include "nlp/moriq/components/common/mobile/parameter-context.h"

namespace nlp_moriq {
namespace mobile {

class GenericEmbeddingFeatureExtractor {
 public:
  GenericEmbeddingFeatureExtractor() = default;
  GenericEmbeddingFeatureExtractor(const GenericEmbeddingFeatureExtractor&) = delete;
  GenericEmbeddingFeatureExtractor& operator=(const GenericEmbeddingFeatureExtractor&) = delete;
  virtual ~GenericEmbeddingFeatureExtractor() = default;

  // The prefix of this extractor's parameter names.
  virtual std::string ParameterPrefix() const = 0;

  // Appends the specifications, names and widths from context. Aborts when
  // a width is not an integer.
  virtual void Setup(const ParameterContext& context);

  // Does nothing here; subclasses initialise their extractors.
  virtual void Init(const ParameterContext& context) { static_cast<void>(context); }

  const std::vector<std::string>& embedding_fml() const { return embedding_fml_; }
  const std::vector<std::string>& embedding_names() const { return embedding_names_; }
  const std::vector<int>& embedding_dims() const { return embedding_dims_; }

 private:
  std::vector<std::string> embedding_names_;
  std::vector<std::string> embedding_fml_;
  std::vector<int> embedding_dims_;
};

// EXTRACTOR is a FeatureExtractor<OBJ>.
template <class EXTRACTOR, class OBJ>
class EmbeddingFeatureExtractor : public GenericEmbeddingFeatureExtractor {
 public:
  // Reads the parameters, then builds one extractor per specification:
  // parses it, creates its functions and sets them up. Aborts on a
  // malformed specification or bad parameter values.
  void Setup(const ParameterContext& context) override {
    GenericEmbeddingFeatureExtractor::Setup(context);
    const std::vector<std::string>& specs = embedding_fml();
    extractors_.resize(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
      extractors_[i] = std::make_unique<EXTRACTOR>();
      extractors_[i]->Parse(specs[i]);
      extractors_[i]->Setup(context);
    }
  }

  // Initialises every extractor in order.
  void Init(const ParameterContext& context) override {
    for (auto& extractor : extractors_) extractor->Init(context);
  }

  // Returns one feature vector per chunk width; vector i holds the items of
  // extractor i. When widths and extractors differ in number, the vectors
  // without an extractor stay empty and extractors without a vector do not
  // run.
  std::vector<FeatureItems> ExtractChunkFeatures(const OBJ& object) {
    std::vector<FeatureItems> features(embedding_dims().size());
    const size_t chunks = std::min(features.size(), extractors_.size());
    for (size_t i = 0; i < chunks; ++i) {
      features[i].Reserve(extractors_[i]->feature_types().size());
      extractors_[i]->ExtractFeatures(object, &features[i]);
    }
    return features;
  }

  size_t NumExtractors() const { return extractors_.size(); }
  const EXTRACTOR& extractor(size_t i) const { return *extractors_[i]; }

 private:
  std::vector<std::unique_ptr<EXTRACTOR>> extractors_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_EMBEDDING_FEATURE_EXTRACTOR_H_
