/*
 * Wraps the C number parsers with checks on where parsing stopped, and splits text into views
 * without copying it. Both parsers accept a number only if the end pointer moved and nothing but
 * white space follows.
 */
#include "nlp/moriq/components/common/mobile/lite-strings.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace nlp_moriq {
namespace mobile {
namespace {

bool OnlySpaceFollows(const char* p) {
  while (*p != '\0') {
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    ++p;
  }
  return true;
}

}  // namespace

bool LiteAtoi(const char* c_str, int* value) {
  if (c_str == nullptr) return false;
  // strtol may set errno to ERANGE, so the caller's value is put back before any of the later
  // returns.
  const int saved_errno = errno;
  char* end = nullptr;
  const long parsed = std::strtol(c_str, &end, 0);
  errno = saved_errno;
  // strtol clamps overflow to the limits of long; on every platform the
  // int32 limits themselves count as overflow.
  if (parsed >= std::numeric_limits<int32_t>::max() ||
      parsed <= std::numeric_limits<int32_t>::min()) {
    return false;
  }
  if (end == c_str || !OnlySpaceFollows(end)) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool LiteAtof(const char* c_str, float* value) {
  if (c_str == nullptr) return false;
  char* end = nullptr;
  const double parsed = std::strtod(c_str, &end);
  if (end == c_str || !OnlySpaceFollows(end)) return false;
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // Overflow is judged on the double: 1e39 fits a double but not a float, so it becomes infinity.
  // A NaN fails both comparisons and reaches the plain cast.
  if (parsed > kFloatMax) {
    errno = ERANGE;
    *value = std::numeric_limits<float>::infinity();
  } else if (parsed < -kFloatMax) {
    errno = ERANGE;
    *value = -std::numeric_limits<float>::infinity();
  } else {
    *value = static_cast<float>(parsed);
  }
  return true;
}

std::vector<std::string_view> SplitOnChar(const char* text, size_t length, char separator) {
  std::vector<std::string_view> pieces;
  if (length == 0) return pieces;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == separator) {
      pieces.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  // The last piece has no separator after it and may be empty: "a;b;" gives "a", "b" and "".
  pieces.emplace_back(text + start, length - start);
  return pieces;
}

}  // namespace mobile
}  // namespace nlp_moriq
