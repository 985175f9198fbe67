/*
 * Turns feature-specification text into a tree of descriptors by recursive descent. NextToken
 * scans source_ from position_ and leaves one token of lookahead in token_kind_ and token_text_;
 * the parse methods decide on that token and return with the first token they did not use. Parse
 * resets the scanning state, so one parser can read several texts in turn.
 */
#include "nlp/moriq/components/common/mobile/fml-parser.h"

#include <cctype>
#include <memory>

#include "base/logging.h"
#include "nlp/moriq/components/common/mobile/lite-strings.h"

namespace nlp_moriq {
namespace mobile {
namespace {

constexpr char kFmlParserSource[] = "nlp/moriq/components/common/mobile/fml-parser.cc";

// The cast is needed because the ctype functions are undefined for negative values, which bytes
// above 127 are where char is signed.
bool IsNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '/';
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/';
}

bool IsNumberStart(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+';
}

// A sign counts only as the first character of a number, so "3-4" scans as 3 followed by -4.
bool IsNumberChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

}  // namespace

void FmlParser::Parse(const std::string& source, FeatureFunctionSpecs* result) {
  source_ = source;
  position_ = 0;
  line_number_ = 1;
  line_start_ = 0;
  NextToken();
  while (token_kind_ == kName) {
    auto spec = std::make_unique<FeatureFunctionSpec>();
    spec->type = token_text_;
    NextToken();
    if (token_kind_ == '=') ReportError("Invalid syntax: feature expected");
    ParseFeature(spec.get());
    result->push_back(std::move(spec));
  }
  if (token_kind_ != kEnd) ReportError("Feature type name expected");
}

// Scanning moves position_ only through here, which keeps line_number_ and line_start_ in step
// with it.
void FmlParser::Advance() {
  if (Current() == '\n') {
    ++line_number_;
    line_start_ = position_ + 1;
  }
  ++position_;
}

void FmlParser::SkipSpaceAndComments() {
  while (!AtEnd()) {
    if (Current() == '#') {
      while (!AtEnd() && Current() != '\n') Advance();
    } else if (std::isspace(static_cast<unsigned char>(Current()))) {
      Advance();
    } else {
      return;
    }
  }
}

void FmlParser::NextToken() {
  SkipSpaceAndComments();
  token_start_ = position_;
  token_line_number_ = line_number_;
  token_text_.clear();
  if (AtEnd()) {
    token_kind_ = kEnd;
    return;
  }
  const char first = Current();
  if (IsNameStart(first)) {
    token_kind_ = kName;
    while (!AtEnd() && IsNameChar(Current())) {
      token_text_ += Current();
      Advance();
    }
  } else if (IsNumberStart(first)) {
    token_kind_ = kNumber;
    token_text_ += first;
    Advance();
    while (!AtEnd() && IsNumberChar(Current())) {
      token_text_ += Current();
      Advance();
    }
  } else if (first == '"') {
    // The quotes are dropped and a backslash has no special meaning, so a string cannot contain a
    // quote.
    token_kind_ = kString;
    Advance();
    while (!AtEnd() && Current() != '"') {
      token_text_ += Current();
      Advance();
    }
    if (AtEnd()) ReportError("Unterminated string");
    Advance();
  } else {
    // The unsigned cast gives kinds from 0 to 255, clear of the negative named kinds; as a signed
    // char, byte 0xFF would equal kEnd.
    token_kind_ = static_cast<unsigned char>(first);
    token_text_ = first;
    Advance();
  }
}

// Expects the token after the type name. The parts are optional but their order is fixed:
// "a(1):n.b" gives a the argument 1, the name n and the child b.
void FmlParser::ParseFeature(FeatureFunctionSpec* spec) {
  if (token_kind_ == '(') {
    for (;;) {
      // Steps over the opening parenthesis first and over a comma later, so a parameter must
      // follow either: "()" and "(x=1,)" are errors.
      NextToken();
      ParseParameter(spec);
      if (token_kind_ == ')') break;
      if (token_kind_ != ',') ReportError(") expected");
    }
    NextToken();
  }
  if (token_kind_ == ':') {
    NextToken();
    if (token_kind_ != kName && token_kind_ != kString) ReportError("Feature name expected");
    spec->name = token_text_;
    NextToken();
  }
  if (token_kind_ == '{') {
    NextToken();
    while (token_kind_ == kName) {
      auto child = std::make_unique<FeatureFunctionSpec>();
      child->type = token_text_;
      NextToken();
      ParseFeature(child.get());
      spec->children.push_back(std::move(child));
    }
    if (token_kind_ != '}') ReportError("Feature type name expected");
    NextToken();
  } else if (token_kind_ == '.') {
    NextToken();
    if (token_kind_ != kName) ReportError("Feature type name expected");
    auto child = std::make_unique<FeatureFunctionSpec>();
    child->type = token_text_;
    NextToken();
    // The recursion turns "a.b.c" into a chain: a holds b, and b holds c.
    ParseFeature(child.get());
    spec->children.push_back(std::move(child));
  }
}

void FmlParser::ParseParameter(FeatureFunctionSpec* spec) {
  if (token_kind_ == kName) {
    // Copied because the next NextToken call clears token_text_.
    std::string name = token_text_;
    NextToken();
    if (token_kind_ != '=') ReportError("= expected");
    NextToken();
    if (token_kind_ != kName && token_kind_ != kNumber && token_kind_ != kString) {
      ReportError("Parameter value expected");
    }
    spec->parameters.emplace_back(std::move(name), token_text_);
    NextToken();
  } else if (token_kind_ == kNumber) {
    // "1.5" scans as a number but fails here, since the argument is an integer; as a named
    // parameter value it would be kept as text.
    if (!LiteAtoi(token_text_, &spec->argument)) ReportError("Unable to parse default argument");
    NextToken();
  } else {
    ReportError("Syntax error in parameter list");
  }
}

// Positions count from 1. For "f(=" the token "=" starts at offset 2, so position 3 is reported
// with the text "f(=".
void FmlParser::ReportError(const char* message) const {
  const long column = static_cast<long>(token_start_) - static_cast<long>(line_start_) + 1;
  const std::string line_text =
      position_ > line_start_ ? source_.substr(line_start_, position_ - line_start_) : "";
  LOG_AT(FATAL, kFmlParserSource, 48)
      << "Error in feature model, line " << token_line_number_ << ", position " << column << ": "
      << message << "\n    " << line_text << " <--HERE";
}

}  // namespace mobile
}  // namespace nlp_moriq
