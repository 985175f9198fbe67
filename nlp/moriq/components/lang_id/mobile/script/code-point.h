// The code point that the bytes of one UTF-8 character stand for, as the
// script detectors read it.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_CODE_POINT_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_CODE_POINT_H_

#include <cstdint>

namespace nlp_moriq {
namespace mobile {

// Returns the code point of the num_bytes bytes (1 to 4) at bytes, taking
// the payload bits of the lead byte and of each continuation byte without
// checking them: a detector classifies whatever it is given, so malformed
// or overlong sequences yield some code point rather than an error. Any
// other num_bytes gives 0. Reads exactly num_bytes bytes (none for 0 or
// more than 4).
inline uint32_t UncheckedCodePoint(const char* bytes, int num_bytes) {
  const auto byte = [bytes](int i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  switch (num_bytes) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    case 4:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
    default:
      return 0;
  }
}

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_CODE_POINT_H_
