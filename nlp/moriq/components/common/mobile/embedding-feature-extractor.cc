/*
 * Reads an extractor's three ';'-separated parameter lists and appends the pieces, in order, to
 * the vectors that the accessors expose.
 */
#include "nlp/moriq/components/common/mobile/embedding-feature-extractor.h"

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/lite-strings.h"

namespace nlp_moriq {
namespace mobile {
namespace {

constexpr char kEmbeddingFeatureExtractorSource[] =
    "nlp/moriq/components/common/mobile/embedding-feature-extractor.cc";

}  // namespace

// Nothing is cleared first, so a second call would extend the lists.
void GenericEmbeddingFeatureExtractor::Setup(const ParameterContext& context) {
  const std::string prefix = ParameterPrefix();
  const std::string specs = context.Get(prefix + "_features", "");
  const std::string names = context.Get(prefix + "_embedding_names", "");
  const std::string dims = context.Get(prefix + "_embedding_dims", "");
  // Each piece is copied into an owned string, since the list it is cut from is a local.
  for (std::string_view spec : SplitOnChar(specs.data(), specs.size(), ';')) {
    embedding_fml_.emplace_back(spec);
  }
  for (std::string_view name : SplitOnChar(names.data(), names.size(), ';')) {
    embedding_names_.emplace_back(name);
  }
  for (std::string_view piece : SplitOnChar(dims.data(), dims.size(), ';')) {
    const std::string dim_str(piece);
    int dim = 0;
    // Widths "16;8" append 16, then 8; a piece that LiteAtoi refuses aborts.
    CHECK_AT(kEmbeddingFeatureExtractorSource, 43, LiteAtoi(dim_str, &dim));
    embedding_dims_.push_back(dim);
  }
}

}  // namespace mobile
}  // namespace nlp_moriq
