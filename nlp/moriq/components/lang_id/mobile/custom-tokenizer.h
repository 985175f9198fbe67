// The language identifier's tokenizer: words of ASCII letters and multi-byte
// characters, each wrapped as "^" word "$", optionally lower-cased.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_CUSTOM_TOKENIZER_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_CUSTOM_TOKENIZER_H_

#include <cstddef>
#include <string>
#include <vector>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// Returns where reading text[0, length) stops: at the first NUL byte, or at
// the start of the first character (length from its lead byte) that would
// run past that point.
size_t ValidUtf8End(const char* text, size_t length);

// Appends the tokens of text[0, ValidUtf8End) to *tokens. A separator is a
// one-byte character (lead byte below 0xC0) that is not an ASCII letter;
// every multi-byte character belongs to a word. A word ends at a separator,
// which is consumed, or at the end. With lowercase, ASCII letters are
// lowered and each multi-byte character that decodes is replaced by its
// lower-case form (lowercase.h); one that does not is copied as it is.
void TokenizeForLangId(bool lowercase, const char* text, size_t length,
                       std::vector<std::string>* tokens);

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_CUSTOM_TOKENIZER_H_
