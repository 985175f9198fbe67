/*
 * Turns logits into probabilities by exponentiating each one's scaled distance from the largest
 * and dividing by the sum. The exponential assembles its result from the bits of a shifted float
 * and a table of fractions. Measuring from the largest logit keeps its input at or below 0 when
 * scale is not negative.
 */
#include "nlp/moriq/components/lang_id/mobile/softmax.h"

#include <cstdint>
#include <cstring>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

// Entry i: floor((2^(i/128) - 1) * 2^23), the 23-bit fraction of 2^(i/128).
constexpr uint32_t kExpMantissa[128] = {
    0x000000, 0x00B1ED, 0x0164D1, 0x0218AF, 0x02CD86, 0x038359,
    0x043A28, 0x04F1F6, 0x05AAC3, 0x066491, 0x071F61, 0x07DB35,
    0x08980E, 0x0955EE, 0x0A14D5, 0x0AD4C6, 0x0B95C1, 0x0C57C9,
    0x0D1ADF, 0x0DDF04, 0x0EA439, 0x0F6A81, 0x1031DC, 0x10FA4C,
    0x11C3D3, 0x128E72, 0x135A2B, 0x1426FF, 0x14F4EF, 0x15C3FE,
    0x16942D, 0x17657D, 0x1837F0, 0x190B87, 0x19E045, 0x1AB62A,
    0x1B8D39, 0x1C6573, 0x1D3ED9, 0x1E196E, 0x1EF532, 0x1FD228,
    0x20B051, 0x218FAE, 0x227043, 0x23520F, 0x243515, 0x251957,
    0x25FED6, 0x26E594, 0x27CD93, 0x28B6D5, 0x29A15A, 0x2A8D26,
    0x2B7A39, 0x2C6896, 0x2D583E, 0x2E4934, 0x2F3B78, 0x302F0D,
    0x3123F5, 0x321A31, 0x3311C4, 0x340AAE, 0x3504F3, 0x360093,
    0x36FD91, 0x37FBEF, 0x38FBAF, 0x39FCD2, 0x3AFF5A, 0x3C034A,
    0x3D08A3, 0x3E0F68, 0x3F1799, 0x40213A, 0x412C4C, 0x4238D2,
    0x4346CC, 0x44563E, 0x45672A, 0x467990, 0x478D74, 0x48A2D8,
    0x49B9BD, 0x4AD226, 0x4BEC14, 0x4D078B, 0x4E248C, 0x4F4318,
    0x506333, 0x5184DF, 0x52A81D, 0x53CCF0, 0x54F35A, 0x561B5D,
    0x5744FC, 0x587039, 0x599D15, 0x5ACB94, 0x5BFBB7, 0x5D2D81,
    0x5E60F4, 0x5F9612, 0x60CCDE, 0x62055A, 0x633F89, 0x647B6C,
    0x65B906, 0x66F85A, 0x68396A, 0x697C38, 0x6AC0C6, 0x6C0718,
    0x6D4F30, 0x6E990F, 0x6FE4B9, 0x713230, 0x728177, 0x73D28F,
    0x75257D, 0x767A41, 0x77D0DF, 0x792959, 0x7A83B2, 0x7BDFED,
    0x7D3E0C, 0x7E9E11,
};

// Terms whose scaled difference lies below this are 0.
constexpr float kSmallestExponent = -16.0f;

}  // namespace

float ApproxExp(float x) {
  // Separate statements: the product is rounded before the addition.
  const float product = x * 1.442695f;
  // Between 2^16 and 2^17 the last bit of a float is worth 1/128, so this addition rounds to that
  // step. For x = -1, the low seven bits of f hold 71 and the next eight 125, giving 2^-2 *
  // 2^(71/128), about 0.367.
  const float f = product + 65663.0f;
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  const uint32_t bits = kExpMantissa[b & 0x7F] | ((b << 16) & 0x7F800000u);
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

std::vector<float> ComputeProbabilities(const std::vector<float>& logits, float scale) {
  float largest = -3.4028235e38f;
  for (const float x : logits) {
    if (x > largest) largest = x;
  }
  std::vector<float> terms;
  terms.reserve(logits.size());
  float sum = 0.0f;
  for (const float x : logits) {
    // With finite logits and scale, the largest logit gives d = 0 and a term of exactly 1, so the
    // sum is at least 1 and can be divided by.
    const float d = (x - largest) * scale;
    const float term = d < kSmallestExponent ? 0.0f : ApproxExp(d);
    terms.push_back(term);
    sum += term;
  }
  // Logits {2, 1} at scale 1 have terms 1 and about 0.367, hence outputs near 0.731 and 0.269.
  for (float& term : terms) term /= sum;
  return terms;
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
