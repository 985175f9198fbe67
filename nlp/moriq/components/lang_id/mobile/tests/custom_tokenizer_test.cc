/*
 * Checks the path from raw text to the marked tokens that the n-gram features read, and the UTF-8
 * helpers for finding, decoding and encoding characters. Runs of letters become tokens wrapped in
 * '^' and '$', lower-cased on request, while digits, spaces and punctuation only separate. Much of
 * the input is malformed on purpose, to pin down which bytes are kept, dropped or replaced by
 * U+FFFD.
 */
#include "nlp/moriq/components/lang_id/mobile/custom-tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/utf8-codec.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using Tokens = std::vector<std::string>;

// The size is passed explicitly, so a NUL inside the text reaches the tokenizer instead of cutting
// the string short here.
Tokens Tokenize(bool lowercase, const std::string& text) {
  Tokens tokens;
  TokenizeForLangId(lowercase, text.data(), text.size(), &tokens);
  return tokens;
}

TEST(TokenizeForLangIdTest, SplitsAndLowersWords) {
  // Literals such as "a\x80" "b" are split because a hex escape would otherwise take the b as
  // another digit. Lower-casing can change the byte length: U+0130 has two bytes and becomes the
  // single byte 'i'. The lead 0xC3 takes the following 'A' into its character, so that 'A' is
  // copied without being lowered, whereas a lone 0x80 acts as a separator.
  const struct {
    const char* name;
    bool lowercase;
    std::string text;
    Tokens tokens;
  } cases[] = {
      {"ASCII words", true, "Hello, World!", {"^hello$", "^world$"}},
      {"Latin-1 letters", true, "ÄÖü 42 ok", {"^äöü$", "^ok$"}},
      {"digits separate", true, "abc123def", {"^abc$", "^def$"}},
      {"empty", true, "", {}},
      {"no letters", true, "12 ,.!? 3\t\n", {}},
      {"case kept", false, "Hello ÄÖ", {"^Hello$", "^ÄÖ$"}},
      {"Latin Extended", true, "\xC5\x90\xC4\xB0", {"^\xC5\x91i$"}},  // U+0150 U+0130
      {"Greek", true, "ΑΘΗΝΑ Σας", {"^αθηνα$", "^σας$"}},
      {"Cyrillic", true, "ПРИВЕТ, Мир", {"^привет$", "^мир$"}},
      {"Armenian", true, "ԲԱՐԵՎ", {"^բարեվ$"}},
      {"Georgian", true, "\xE1\x82\xA0", {"^\xE2\xB4\x80$"}},  // U+10A0 to U+2D00
      {"Deseret, four bytes", true, "\xF0\x90\x90\x80", {"^\xF0\x90\x90\xA8$"}},
      {"Han and Hangul unchanged", true, "中文 한국어", {"^中文$", "^한국어$"}},
      {"NUL ends the text", true, std::string("ab\0cd", 5), {"^ab$"}},
      {"incomplete trailing sequence", true, "ab c\xE2\x82", {"^ab$", "^c$"}},
      {"incomplete sequence alone", true, "\xF0\x9F", {}},
      {"malformed lead and a letter", true, "\xC3" "A", {"^\xC3" "A$"}},
      {"stray continuation byte separates", true, "a\x80" "b", {"^a$", "^b$"}},
      {"invalid lead copied", true, "\xF8\x88\x80\x80x", {"^\xF8\x88\x80\x80x$"}},
      {"surrogate pair: two characters kept", true, "\xED\xA0\xBD\xED\xB8\x80",
       {"^\xED\xA0\xBD\xED\xB8\x80$"}},
      {"one separator consumed", true, "a  b", {"^a$", "^b$"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tokenize(c.lowercase, c.text), c.tokens) << c.name;
  }
}

TEST(TokenizeForLangIdTest, AppendsToWhatIsThere) {
  Tokens tokens = {"^x$"};
  TokenizeForLangId(true, "Y", 1, &tokens);
  EXPECT_EQ(tokens, (Tokens{"^x$", "^y$"}));
}

// The result is the offset after the last character that fits completely. In "a\xE2\x82" the lead
// at offset 1 needs three bytes but two remain, so the end is 1. A NUL in the middle of a
// character also moves the end back to its lead, while stray continuation bytes count as one byte
// each.
TEST(ValidUtf8EndTest, StopsAtNulOrAtACharacterPastTheEnd) {
  const struct {
    std::string text;
    size_t end;
  } cases[] = {
      {"", 0}, {"abc", 3}, {std::string("a\0b", 3), 1}, {"a\xC3\xA4", 3}, {"a\xC3", 1},
      {"a\xE2\x82", 1}, {"\xF0\x9F\x98\x80", 4}, {"\xF0\x9F\x98", 0},
      {std::string("\xC3\0", 2), 0}, {"\x80\x80", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidUtf8End(c.text.data(), c.text.size()), c.end) << ::testing::PrintToString(c.text);
  }
}

// num_bytes is the length the caller claims, so it may be shorter than the character or negative,
// and both give U+FFFD. Overlong forms such as C0 80 and values above U+10FFFF are refused too,
// but the surrogate U+D800 is decoded.
TEST(Utf8CodecTest, DecodesValidFormsAndRefusesTheRest) {
  const struct {
    std::string bytes;
    int num_bytes;
    uint32_t c;
  } cases[] = {
      {"A", 1, 0x41}, {"", 0, 0xFFFD}, {"A", -1, 0xFFFD}, {"\xC3\xA4", 2, 0xE4},
      {"\xC3\xA4", 1, 0xFFFD}, {"\xC3" "A", 2, 0xFFFD}, {"\xC0\x80", 2, 0xFFFD},
      {"\xC1\xBF", 2, 0xFFFD}, {"\xE2\x82\xAC", 3, 0x20AC}, {"\xE0\x80\x80", 3, 0xFFFD},
      {"\xED\xA0\x80", 3, 0xD800}, {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF}, {"\xF4\x90\x80\x80", 4, 0xFFFD},
      {"\xF0\x80\x80\x80", 4, 0xFFFD}, {"\xF8\x88\x80\x80", 4, 0xFFFD}, {"\x80", 1, 0xFFFD},
      {"\xBF", 1, 0xFFFD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8Char(c.bytes.data(), c.num_bytes), c.c)
        << ::testing::PrintToString(c.bytes) << " " << c.num_bytes;
  }
}

// The values lie on both sides of each length boundary. Anything above U+10FFFF is written as EF
// BF BD, the bytes of U+FFFD.
TEST(Utf8CodecTest, EncodesOneToFourBytes) {
  const struct {
    uint32_t c;
    std::string bytes;
  } cases[] = {
      {0x0, std::string(1, '\0')}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x110000, "\xEF\xBF\xBD"}, {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // The initial "x" has to survive, which shows that encoding appends to the string.
    std::string out = "x";
    EncodeUtf8Char(c.c, &out);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.c;
  }
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
