// The code-point ranges behind ApproxScriptDetector.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_DATA_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_DATA_H_

#include <cstdint>

namespace nlp_moriq {
namespace mobile {
namespace approx_script_internal {

// The inclusive code-point range [first, first + length] whose characters
// belong to script (an ICU UScriptCode number).
struct ScriptRange {
  uint32_t first;
  uint16_t length;
  uint8_t script;
};

inline constexpr int kNumRanges = 359;

// Sorted by first code point, not overlapping. Characters in no range
// (Common and Inherited characters, unassigned code points between rows)
// have no specific script.
extern const ScriptRange kRanges[kNumRanges];

// The largest script number of kRanges (Old Sogdian).
extern const uint8_t kMaxScript;

}  // namespace approx_script_internal
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_APPROX_SCRIPT_DATA_H_
