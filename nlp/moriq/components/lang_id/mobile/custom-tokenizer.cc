/*
 * Cuts text into marked words in one forward pass. TokenizeForLangId first lets ValidUtf8End fix
 * where reading stops, then alternates between skipping separators and copying characters through
 * AppendCharacter. That end falls on a character boundary, so the loops can take each character
 * whole without another bounds check.
 */
#include "nlp/moriq/components/lang_id/mobile/custom-tokenizer.h"

#include <cstring>

#include "nlp/moriq/components/common/mobile/utf8.h"
#include "nlp/moriq/components/lang_id/mobile/lowercase.h"
#include "nlp/moriq/components/lang_id/mobile/utf8-codec.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Appends the character text[0, num_bytes) to *token, lowered if asked.
void AppendCharacter(bool lowercase, const char* text, int num_bytes, std::string* token) {
  if (!lowercase) {
    token->append(text, num_bytes);
  } else if (num_bytes == 1) {
    token->push_back(AsciiLower(text[0]));
  } else {
    const uint32_t c = DecodeUtf8Char(text, num_bytes);
    // A failed decode keeps its original bytes, so malformed input still contributes to the word.
    if (c == kReplacementCharacter) {
      token->append(text, num_bytes);
    } else {
      EncodeUtf8Char(ToLowerCodepoint(c), token);
    }
  }
}

}  // namespace

size_t ValidUtf8End(const char* text, size_t length) {
  // With length 0 memchr is not called, so text is not read at all.
  const void* nul = length == 0 ? nullptr : std::memchr(text, '\0', length);
  const size_t limit = nul == nullptr ? length : static_cast<const char*>(nul) - text;
  size_t position = 0;
  while (position < limit) {
    const size_t next = position + Utf8CharLength(text[position]);
    // For the two bytes 'a', 0xC3 the limit is 2: at position 1 the lead byte asks for 2 bytes,
    // next becomes 3, and 1 is returned, leaving out the cut character.
    if (next > limit) return position;
    position = next;
  }
  return position;
}

void TokenizeForLangId(bool lowercase, const char* text, size_t length,
                       std::vector<std::string>* tokens) {
  const size_t end = ValidUtf8End(text, length);
  // A separator is a one-byte character that is not a letter.
  const auto is_separator = [text](size_t at) {
    return Utf8CharLength(text[at]) == 1 && !IsAsciiLetter(text[at]);
  };
  // With lowercase, "Hi, yo" gives "^hi$", whose comma is consumed with it; the space is then
  // skipped and "^yo$" follows.
  size_t position = 0;
  while (position < end) {
    while (position < end && is_separator(position)) ++position;
    // Only separators were left, so no empty "^$" token is added.
    if (position == end) break;
    std::string token = "^";
    while (position < end && !is_separator(position)) {
      const int num_bytes = Utf8CharLength(text[position]);
      AppendCharacter(lowercase, text + position, num_bytes, &token);
      position += num_bytes;
    }
    if (position < end) ++position;  // the separator that ended the word
    token.push_back('$');
    tokens->push_back(std::move(token));
  }
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
