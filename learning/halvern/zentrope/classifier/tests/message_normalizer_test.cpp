/*
 * Checks NormalizeMessage on pairs of input and exact output. One parameterised test compares the
 * pairs, and three suites supply them: punctuation and trimming, contractions, and bytes outside
 * ASCII. PrintTo lets GoogleTest show each pair with control and non-ASCII bytes escaped.
 */
#include "learning/halvern/zentrope/classifier/message_normalizer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace halvern::zentrope::classifier {
namespace {

struct NormalizerCase {
  std::string input;
  std::string expected;
};

// Test names: printable ASCII as is, other bytes as \xNN.
void PrintEscaped(const std::string& text, std::ostream* out) {
  static const char kHex[] = "0123456789abcdef";
  *out << '"';
  // The unsigned type keeps bytes from 0x80 up positive, so both nibbles index kHex within range:
  // 0xe9 gives 14 and 9, printed as \xe9.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      *out << c;
    } else {
      *out << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
  *out << '"';
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NormalizerCase.
void PrintTo(const NormalizerCase& c, std::ostream* out) {
  PrintEscaped(c.input, out);
  *out << " -> ";
  PrintEscaped(c.expected, out);
}

class NormalizeMessageTest : public testing::TestWithParam<NormalizerCase> {};

TEST_P(NormalizeMessageTest, GivesCanonicalForm) {
  EXPECT_EQ(NormalizeMessage(GetParam().input), GetParam().expected) << GetParam().input;
}

// "I 'M FINE." becomes "i 'm fine" after lower-casing and punctuation removal, then "i'm fine"
// once the ending is joined, and last "i am fine". Joining has to come before expansion, because
// the rules need the ending directly behind its word. Inner commas and quotes stay, as only the
// two ends are trimmed.
INSTANTIATE_TEST_SUITE_P(
    SentencesAndPunctuation, NormalizeMessageTest,
    testing::Values(NormalizerCase{"Hello, World!!", "hello, world"},
                    NormalizerCase{"I 'M FINE.", "i am fine"},
                    NormalizerCase{"They won't, will they?", "they wo not, will they"},
                    NormalizerCase{"   --hi--   ", "hi"},
                    NormalizerCase{"(Wow) *yes*", "wow yes"},
                    NormalizerCase{" ,.;:-&'\"!? ", ""},
                    NormalizerCase{"", ""},
                    NormalizerCase{"\t tab\r\n", "tab"},
                    NormalizerCase{"-&'\"start, end;:", "start, end"},
                    NormalizerCase{"a \"quoted\"", "a \"quoted"},
                    NormalizerCase{"mid-word & co", "mid-word & co"}));

// The rules know no irregular forms: "can't" splits into "ca" and "n't", giving "ca not". The rule
// for i'm has no word boundary, so it also matches inside "hi'm".
INSTANTIATE_TEST_SUITE_P(
    Contractions, NormalizeMessageTest,
    testing::Values(NormalizerCase{"don't", "do not"},
                    NormalizerCase{"can't", "ca not"},
                    NormalizerCase{"isn't", "is not"},
                    NormalizerCase{"is'nt", "is not"},
                    NormalizerCase{"we'll go", "we will go"},
                    NormalizerCase{"you're", "you are"},
                    NormalizerCase{"they've", "they have"},
                    NormalizerCase{"I'm", "i am"},
                    NormalizerCase{"hi'm", "hi am"},
                    // 'd and 's are joined to their word but not spelled out.
                    NormalizerCase{"he 's here", "he's here"},
                    NormalizerCase{"it 's", "it's"},
                    NormalizerCase{"it 's, ok", "it's, ok"},
                    NormalizerCase{"you 'd/ we 'll;", "you'd/ we will"},
                    // A detached ending followed by a letter stays detached.
                    NormalizerCase{"x 'sy", "x 'sy"},
                    // The greedy group makes the last ending of a word the one expanded.
                    NormalizerCase{"isn'tn't", "isn't not"},
                    NormalizerCase{"we 're here", "we are here"}));

// Only A to Z are lowered, so "É" keeps its capital while "COLE" changes. The literals are split
// after \xff because A, B and C are hex digits and would otherwise extend the escape.
INSTANTIATE_TEST_SUITE_P(
    NonAscii, NormalizeMessageTest,
    testing::Values(NormalizerCase{"ÄÖÜ Straße", "ÄÖÜ straße"},
                    NormalizerCase{"Grüße, 東京!", "grüße, 東京"},
                    NormalizerCase{"\xff" "ABC\xfe", "\xff" "abc\xfe"},
                    NormalizerCase{"ÉCOLE", "École"}));

}  // namespace
}  // namespace halvern::zentrope::classifier
