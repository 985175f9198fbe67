// Parser of feature specifications, the small feature-model language that
// names feature functions with their parameters, for example
//   continuous-bag-of-ngrams(include_terminators=true,id_dim=2300,size=2)
// Also accepted: an argument ("f(3)"), a name ("f:name"), one nested
// function ("a.b") or several ("a { b c }"), quoted values ("x=\"a, b\""),
// and '#' comments to the end of the line.
//
// Every syntax error is fatal: it logs "Error in feature model, line L,
// position C: <message>" with the text of the line up to where reading
// stopped, and aborts.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FML_PARSER_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FML_PARSER_H_

#include <string>

#include "nlp/moriq/components/common/mobile/feature-descriptors.h"

namespace nlp_moriq {
namespace mobile {

class FmlParser {
 public:
  // Appends one descriptor per top-level feature of source to *result.
  // Returns only when all of source parsed; aborts on a syntax error.
  void Parse(const std::string& source, FeatureFunctionSpecs* result);

 private:
  // Token kinds besides single characters, which are their own kind.
  enum TokenKind { kEnd = -1, kName = -2, kNumber = -3, kString = -4 };

  void Advance();
  void NextToken();
  void SkipSpaceAndComments();
  bool AtEnd() const { return position_ >= source_.size(); }
  char Current() const { return source_[position_]; }

  void ParseFeature(FeatureFunctionSpec* spec);
  void ParseParameter(FeatureFunctionSpec* spec);
  [[noreturn]] void ReportError(const char* message) const;

  std::string source_;
  size_t position_ = 0;
  int line_number_ = 1;
  size_t line_start_ = 0;
  size_t token_start_ = 0;
  int token_line_number_ = 1;
  int token_kind_ = kEnd;
  std::string token_text_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_FML_PARSER_H_
