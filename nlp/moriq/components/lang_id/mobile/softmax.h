// Softmax of the language identifier's logits with a table-driven fast
// exponential (no math library).
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SOFTMAX_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SOFTMAX_H_

#include <vector>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// Returns an approximation of e^x for x in [-16, 0] (the range the softmax
// feeds it): f = x * 1.442695f + 65663.0f in single precision (2^16 + 127
// puts the exponent's bias in the upper bits and 2^7 steps of a unit in the
// lowest seven), whose low seven bits pick the 23-bit fraction of 2^(i/128)
// and whose bits 7..14 become the exponent. Relative error at most 0.3%
// on [-16, 0] (half a step of 2^(1/128) from rounding f, plus the table's
// truncation).
// Outside [-126, 0] the bits of f no longer form a meaningful result.
float ApproxExp(float x);

// Returns the softmax of logits scaled by scale: with m the largest logit,
// the term of x is ApproxExp((x - m) * scale), or 0 when (x - m) * scale is
// below -16, and each output is term / sum of terms. Empty logits give an
// empty result.
std::vector<float> ComputeProbabilities(const std::vector<float>& logits, float scale);

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SOFTMAX_H_
