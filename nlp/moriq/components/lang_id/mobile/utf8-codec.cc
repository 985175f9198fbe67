/*
 * Converts between one code point and its UTF-8 bytes, without keeping state. Decoding takes the
 * sequence length, the payload bits and the smallest permitted value from the lead byte, then adds
 * six bits per continuation byte and checks the range last. Encoding picks the length from the
 * value alone.
 */
#include "nlp/moriq/components/lang_id/mobile/utf8-codec.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

uint32_t DecodeUtf8Char(const char* bytes, int num_bytes) {
  if (num_bytes <= 0) return kReplacementCharacter;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  const uint8_t lead = b[0];
  if (lead < 0x80) return lead;
  int continuation_count;
  uint32_t c;
  uint32_t smallest;
  if (lead >= 0xC0 && lead <= 0xDF) {
    continuation_count = 1;
    c = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_count = 2;
    c = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    continuation_count = 3;
    c = lead & 0x07;
    smallest = 0x10000;
  } else {
    // Reached by a stray continuation byte, 0x80 to 0xBF, and by 0xF8 and above.
    return kReplacementCharacter;
  }
  // Has to come before the loop, which reads b[1] to b[continuation_count]. Bytes beyond the
  // sequence are ignored.
  if (num_bytes < 1 + continuation_count) return kReplacementCharacter;
  for (int i = 1; i <= continuation_count; ++i) {
    if (!IsContinuation(b[i])) return kReplacementCharacter;
    c = (c << 6) | (b[i] & 0x3F);
  }
  // C1 81 decodes to 0x41, below 0x80, and is refused as overlong; F4 90 80 80 gives 0x110000,
  // just too large.
  if (c < smallest || c > 0x10FFFF) return kReplacementCharacter;
  return c;
}

void EncodeUtf8Char(uint32_t c, std::string* out) {
  // Replaced before the length is chosen, so the substitute takes the three-byte branch.
  if (c >= 0x110000) c = kReplacementCharacter;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
