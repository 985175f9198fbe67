// UTF-8 character lengths as the language identifier counts characters.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_UTF8_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_UTF8_H_

namespace nlp_moriq {
namespace mobile {

// Returns the length of the character that starts with lead_byte, from its
// high nibble: 0x0-0xB give 1 (a stray continuation byte counts as a
// one-byte character), 0xC-0xD give 2, 0xE gives 3, 0xF gives 4.
inline int Utf8CharLength(char lead_byte) {
  static constexpr int kLengthByHighNibble[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                  1, 1, 1, 1, 2, 2, 3, 4};
  return kLengthByHighNibble[static_cast<unsigned char>(lead_byte) >> 4];
}

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_UTF8_H_
