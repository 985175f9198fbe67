/*
 * Holds the sizes and feature specifications of the built-in model and writes a configuration out
 * as container parameters. BuiltinModelConfig fills lists that run in parallel, so a position must
 * mean the same chunk in names, features, dims and rows. FeatureContext is made from
 * ContainerParameters, so features set up from it follow the same strings that a container gets.
 */
#include "tools/langid_train/model-config.h"

#include <cstdio>
#include <sstream>

namespace langid_train {
namespace {

// Puts the separator only between items; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

std::string NgramFeature(int id_dim, int size) {
  return "continuous-bag-of-ngrams(include_terminators=true,include_spaces=false,"
         "use_equal_weight=false,id_dim=" +
         std::to_string(id_dim) + ",size=" + std::to_string(size) + ")";
}

}  // namespace

Geometry ModelConfig::geometry() const {
  Geometry g;
  g.rows = rows;
  g.dims = dims;
  g.hidden = hidden;
  g.labels = static_cast<int>(labels.size());
  return g;
}

nlp_moriq::mobile::ParameterContext ModelConfig::FeatureContext() const {
  nlp_moriq::mobile::ParameterContext context;
  // No thresholds are passed, so the per-language threshold parameter is empty in this context.
  for (const auto& p : ContainerParameters({})) context.Set(*p.name, *p.value);
  return context;
}

std::vector<langid_model_writer::ParameterSpec> ModelConfig::ContainerParameters(
    const std::map<std::string, float>& thresholds) const {
  std::vector<std::string> dim_texts, none;
  for (int d : dims) dim_texts.push_back(std::to_string(d));
  none.assign(dims.size(), "none");
  std::vector<std::string> items;
  // The map iterates in sorted label order, so equal thresholds give the same text each time. A
  // value of 0.7 for "de" becomes "de=0.7".
  for (const auto& [label, value] : thresholds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    items.push_back(label + "=" + text);
  }
  // Per-chunk lists are joined with semicolons because a feature specification contains commas
  // itself. The built-in dims become "18;18;8;18;18".
  return {
      {"hash_type", "Hash32"},
      {"lang_id_lowercase_input", "true"},
      {"language_identifier_embedding_dims", Join(dim_texts, ';')},
      {"language_identifier_embedding_names", Join(names, ';')},
      {"language_identifier_features", Join(features, ';')},
      {"language_identifier_predicate_maps", Join(none, ';')},
      {"min_num_bytes", "0"},
      {"feature_syntax_version", "2"},
      {"read_reliability_thresh_from_model", "true"},
      {"reliability_thresh", "0.5"},
      {"supported_languages", Join(labels, ',')},
      {"per_lang_reliability_thresholds", Join(items, ',')},
  };
}

ModelConfig BuiltinModelConfig() {
  ModelConfig c;
  // The position of a code is its label index and its softmax output. Reordering the codes would
  // give trained weights and saved indices another meaning.
  std::istringstream labels(
      "ko en es sr fr it zh id pt de da ro tr ja uk nl ru th hi vi fi no pl ms hr hu ar bg sv "
      "fil cs fa sk bn sq lt ca sl ht la ur el af et eu iw lv sw yo ceb az bs mt hy be cy ne "
      "is gl so eo ig pa km lo ga hmn yi mk mi kn zu te jv mr ta gu ka ha mn su uz kk ml ny "
      "my tg st si mg am co fy gd haw ku ky lb ps sd sm sn xh bg-Latn el-Latn hi-Latn "
      "ja-Latn ru-Latn zh-Latn ar-Latn");
  for (std::string label; labels >> label;) c.labels.push_back(label);
  c.names = {"bigrams", "quadgrams", "relevant-scripts", "trigrams", "unigrams"};
  c.features = {
      NgramFeature(2300, 2),
      NgramFeature(11100, 4),
      "continuous-bag-of-relevant-scripts(script_detector_name=approx-unicode-script-detector)",
      NgramFeature(11100, 3),
      NgramFeature(2300, 1),
  };
  // The sum, 80, is the width of the network's input.
  c.dims = {18, 18, 8, 18, 18};
  // For the n-gram chunks these repeat the id_dim given above and must change with it: ToSparse
  // drops ids at or beyond the row count.
  c.rows = {2300, 11100, 185, 11100, 2300};
  c.hidden = 190;
  return c;
}

}  // namespace langid_train
