#include "nlp/moriq/components/lang_id/mobile/lowercase.h"

#include "nlp/moriq/components/lang_id/mobile/lowercase-data.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

uint32_t FirstOf(const LowerRange& row) { return row.first; }
uint32_t FirstOf(const LowerSingle& row) { return row.code_point; }

// The last row whose first code point is not greater than c, or null.
template <class ROW, int N>
const ROW* FindRange(const ROW (&rows)[N], uint32_t c) {
  int lo = 0;
  int hi = N;  // rows[lo, hi) hold the answer's successor
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (FirstOf(rows[mid]) <= c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo == 0 ? nullptr : &rows[lo - 1];
}

// Unsigned arithmetic wraps, so adding the biased delta and taking the bias
// off again gives c + delta for negative deltas too.
uint32_t Apply(uint32_t c, uint32_t biased_delta) { return c + biased_delta - kLowerDeltaBias; }

}  // namespace

uint32_t ToLowerCodepoint(uint32_t c) {
  if (const LowerRange* row = FindRange(kLowerRanges, c); row != nullptr && c <= row->last) {
    return Apply(c, row->biased_delta);
  }
  if (const LowerRange* row = FindRange(kLowerAlternating, c);
      row != nullptr && c <= row->last && (c - row->first) % 2 == 0) {
    return Apply(c, row->biased_delta);
  }
  if (const LowerSingle* row = FindRange(kLowerSingles, c);
      row != nullptr && row->code_point == c) {
    return Apply(c, row->biased_delta);
  }
  return c;
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
