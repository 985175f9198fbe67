// UTF-8 bytes of a code point, for tests that walk code-point ranges.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_ENCODE_UTF8_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_ENCODE_UTF8_H_

#include <cstdint>
#include <string>

namespace nlp_moriq {
namespace mobile {

// Returns the shortest UTF-8 form of c (at most U+1FFFFF, so that code points
// past Unicode's last one can be fed to detectors as well); surrogates are
// encoded like any other three-byte code point.
inline std::string EncodeUtf8(uint32_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (c >> 18));
    bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_TESTS_ENCODE_UTF8_H_
