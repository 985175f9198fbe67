#include "nlp/moriq/components/lang_id/mobile/script/approx-script.h"

#include <cstdint>

#include "nlp/moriq/components/lang_id/mobile/script/approx-script-data.h"
#include "nlp/moriq/components/lang_id/mobile/script/code-point.h"

namespace nlp_moriq {
namespace mobile {
namespace {

constexpr char kApproxScriptHeader[] = "nlp/moriq/components/lang_id/mobile/script/approx-script.h";

[[maybe_unused]] const bool kRegistered = RegisterApproxScriptDetector();

}  // namespace

bool RegisterApproxScriptDetector() {
  return RegisterComponent<ScriptDetector, ApproxScriptDetector>("approx-unicode-script-detector",
                                                                 kApproxScriptHeader, 60);
}

int ApproxScriptDetector::ScriptOf(const char* bytes, int num_bytes) const {
  using approx_script_internal::kNumRanges;
  using approx_script_internal::kRanges;
  const uint32_t c = UncheckedCodePoint(bytes, num_bytes);

  // The last row whose first code point is at most c, or row 0 when there
  // is none (c then lies below row 0 and the range test fails).
  int lo = 0;
  int hi = kNumRanges;
  while (hi > lo + 1) {
    const int mid = (lo + hi) / 2;
    if (kRanges[mid].first <= c) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const approx_script_internal::ScriptRange& range = kRanges[lo];
  if (range.first <= c && c <= range.first + range.length) return range.script;
  return kUnknownScript;
}

int ApproxScriptDetector::MaxScript() const { return approx_script_internal::kMaxScript; }

}  // namespace mobile
}  // namespace nlp_moriq
