// Decoding and encoding of single UTF-8 characters for the tokenizer's
// lower-casing.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_UTF8_CODEC_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_UTF8_CODEC_H_

#include <cstdint>
#include <string>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Returns the code point of the character in bytes[0, num_bytes), reading at
// most num_bytes bytes, or U+FFFD for num_bytes <= 0, a missing or invalid
// continuation byte, an overlong form, a value above U+10FFFF or a lead byte
// of 0xF8 and above. Surrogates are accepted.
uint32_t DecodeUtf8Char(const char* bytes, int num_bytes);

// Appends the UTF-8 form of c (1 to 4 bytes) to *out; c of 0x110000 or more
// is written as U+FFFD.
void EncodeUtf8Char(uint32_t c, std::string* out);

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_UTF8_CODEC_H_
