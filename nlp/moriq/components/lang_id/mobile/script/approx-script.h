// "approx-unicode-script-detector": the script of a character by table
// lookup of its code point.
//
// Scripts are ICU UScriptCode numbers (2 Arabic, 8 Cyrillic, 14 Greek,
// 17 Han, 25 Latin, ...; largest 184, Old Sogdian). Characters without a
// specific script (digits, punctuation, symbols, combining marks,
// unassigned code points) give 103, ICU's number for an unknown script.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_H_

#include "nlp/moriq/components/lang_id/mobile/script/script-detector.h"

namespace nlp_moriq {
namespace mobile {

// ICU's script number for a character outside every script.
inline constexpr int kUnknownScript = 103;

class ApproxScriptDetector : public ScriptDetector {
 public:
  // Returns the script of the code point formed, without validation, from
  // the num_bytes bytes (1 to 4) at bytes; kUnknownScript for a code point
  // in no range and for any other num_bytes.
  int ScriptOf(const char* bytes, int num_bytes) const override;

  // Returns 184.
  int MaxScript() const override;
};

// Registers ApproxScriptDetector as "approx-unicode-script-detector"; run
// once at library load. Returns false, logging ERROR lines, when the name is
// already taken.
bool RegisterApproxScriptDetector();

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_H_
