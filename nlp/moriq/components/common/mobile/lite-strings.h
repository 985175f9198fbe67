// Small string helpers of the language identifier: number parsing with
// strict end checks and splitting at one character. No allocation beyond the
// returned pieces.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nlp_moriq {
namespace mobile {

// Parses c_str as an integer (decimal, "0x" hexadecimal or leading-zero
// octal), allowing white space before and after it. Returns false, leaving
// *value unchanged, for a null text, a text without digits, anything but
// white space after the number, or a value outside the open int32 range
// (2147483647 and -2147483648 themselves fail). errno is unchanged.
bool LiteAtoi(const char* c_str, int* value);
inline bool LiteAtoi(const std::string& s, int* value) { return LiteAtoi(s.c_str(), value); }

// Parses c_str as a floating-point number rounded to single precision,
// allowing white space before and after it. A magnitude above the largest
// float gives an infinity of that sign, sets errno to ERANGE, and succeeds.
// Returns false, leaving *value unchanged, for a null text, a text that
// does not start with a number, or anything but white space after it.
bool LiteAtof(const char* c_str, float* value);
inline bool LiteAtof(const std::string& s, float* value) { return LiteAtof(s.c_str(), value); }

// Returns the pieces of the length bytes at text between separator
// characters, keeping empty pieces; an empty text gives no pieces. The
// pieces point into text, which the caller keeps alive.
std::vector<std::string_view> SplitOnChar(const char* text, size_t length, char separator);

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_LITE_STRINGS_H_
