/*
 * Classes a UTF-8 character by its byte count and, for two or three bytes only, by the block of
 * its code point. Other lengths are classed without reading the bytes. Static initialization
 * registers the detector by name.
 */
#include "nlp/moriq/components/lang_id/mobile/script/tiny-script-detector.h"

#include <cstdint>

#include "nlp/moriq/components/lang_id/mobile/script/code-point.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

constexpr char kTinyScriptDetectorHeader[] =
    "nlp/moriq/components/lang_id/mobile/script/tiny-script-detector.h";

[[maybe_unused]] const bool kRegistered = RegisterTinyScriptDetector();

// Classes of two-byte characters (code points below U+0800).
int TwoByteScript(uint32_t c) {
  // Bytes D0 96 decode to U+0416, pass both tests and give 6.
  if (c < 0x0500) {
    if (c >= 0x0400) return 6;
    if (c >= 0x0370) return 5;
    return 2;
  }
  if (c < 0x0600) return c >= 0x0590 ? 7 : 2;
  if (c < 0x0700) return 8;
  return 2;
}

// Classes of three-byte characters (code points below U+10000).
int ThreeByteScript(uint32_t c) {
  // U+3040 itself fails the strict test and falls through to 3.
  if (c < 0x30A0 && c > 0x3040) return 10;
  if (c < 0x30A0 && c >= 0x1100 && c <= 0x11FF) return 9;
  if (c < 0x3100 && c >= 0x30A0) return 11;
  return 3;
}

}  // namespace

bool RegisterTinyScriptDetector() {
  return RegisterComponent<ScriptDetector, TinyScriptDetector>("tiny-script-detector",
                                                               kTinyScriptDetectorHeader, 158);
}

int TinyScriptDetector::ScriptOf(const char* bytes, int num_bytes) const {
  switch (num_bytes) {
    case 1:
      return 1;
    case 2:
      // Length outranks the decoded value: overlong C1 81 yields U+0041 but still class 2.
      return TwoByteScript(UncheckedCodePoint(bytes, 2));
    case 3:
      return ThreeByteScript(UncheckedCodePoint(bytes, 3));
    case 4:
      return 4;
    default:
      return 0;
  }
}

// Must stay equal to the largest class ThreeByteScript returns.
int TinyScriptDetector::MaxScript() const { return 11; }

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
