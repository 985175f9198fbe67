// "tiny-script-detector": twelve coarse script classes told by the UTF-8
// length of a character and a few Unicode blocks.
//
//   0  a length outside 1 to 4
//   1  one-byte characters
//   2  other two-byte characters (U+0080-U+036F, U+0500-U+058F, U+0700-U+07FF)
//   3  other three-byte characters
//   4  four-byte characters
//   5  Greek and Coptic, U+0370-U+03FF
//   6  Cyrillic, U+0400-U+04FF
//   7  Hebrew, U+0590-U+05FF
//   8  Arabic, U+0600-U+06FF
//   9  Hangul Jamo, U+1100-U+11FF
//  10  Hiragana, U+3041-U+309F
//  11  Katakana, U+30A0-U+30FF
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_TINY_SCRIPT_DETECTOR_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_TINY_SCRIPT_DETECTOR_H_

#include "nlp/moriq/components/lang_id/mobile/script/script-detector.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

class TinyScriptDetector : public ScriptDetector {
 public:
  // Returns the class above of the num_bytes bytes at bytes; code points
  // are formed without validation. Never fails.
  int ScriptOf(const char* bytes, int num_bytes) const override;

  // Returns 11.
  int MaxScript() const override;
};

// Registers TinyScriptDetector as "tiny-script-detector"; run once at
// library load. Returns false, logging ERROR lines, when the name is already
// taken.
bool RegisterTinyScriptDetector();

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_TINY_SCRIPT_DETECTOR_H_
