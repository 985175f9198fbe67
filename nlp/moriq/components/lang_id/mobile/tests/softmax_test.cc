#include "nlp/moriq/components/lang_id/mobile/softmax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Literal model of the exponential: multiplier and addend from their bit
// patterns, the table from its defining formula, the product rounded to
// single precision before the addition.
float ModelApproxExp(float x) {
  const float multiplier = FromBits(0x3FB8AA3B);
  const float addend = FromBits(0x47803F80);
  volatile float product = x * multiplier;
  volatile float f = product + addend;
  const uint32_t b = Bits(f);
  const uint32_t entry =
      static_cast<uint32_t>(std::floor((std::exp2((b & 0x7F) / 128.0) - 1.0) * 8388608.0));
  return FromBits(entry | ((b << 16) & 0x7F800000u));
}

TEST(ApproxExpTest, MatchesTheLiteralModelBitForBit) {
  EXPECT_EQ(FromBits(0x3FB8AA3B), 1.442695f);
  EXPECT_EQ(FromBits(0x47803F80), 65663.0f);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> in_range(-16.0f, 0.0f);
  std::vector<float> inputs = {0.0f, -0.0f, -16.0f, -1e-7f, -15.999999f};
  for (int i = 0; i < 200000; ++i) inputs.push_back(in_range(random));
  // Every float of a dense stretch, where neighbouring inputs share a table entry.
  for (uint32_t bits = Bits(-0.5f); bits < Bits(-0.5f) + 20000; ++bits) {
    inputs.push_back(FromBits(bits));
  }
  for (const float x : inputs) {
    ASSERT_EQ(Bits(ApproxExp(x)), Bits(ModelApproxExp(x))) << "x = " << x;
  }
}

// At x = -k ln 2 the sum lands exactly on 65663 - k: the result is 2^-k.
TEST(ApproxExpTest, IsExactAtPowersOfTwo) {
  for (int k = 0; k <= 23; ++k) {
    const float x = static_cast<float>(-k * std::log(2.0));
    EXPECT_EQ(ApproxExp(x), std::ldexp(1.0f, -k)) << "k = " << k;
  }
}

// Between the powers of two the low seven bits pick the table entry:
// x = -(1 - i/128) ln 2 lands on 65662 + i/128.
TEST(ApproxExpTest, ReadsTheTableAtItsDocumentedEntries) {
  const struct {
    int i;
    uint32_t fraction;
  } entries[] = {{0, 0}, {1, 0xB1ED}, {2, 0x164D1}, {64, 0x3504F3}, {127, 0x7E9E11}};
  for (const auto& e : entries) {
    const float x = static_cast<float>(-(1.0 - e.i / 128.0) * std::log(2.0));
    // Exponent of 2^-1 (126) and the entry's fraction.
    EXPECT_EQ(Bits(ApproxExp(x)), (126u << 23) | e.fraction) << "entry " << e.i;
  }
}

TEST(ApproxExpTest, StaysWithinItsErrorBoundOnTheSoftmaxRange) {
  double worst = 0;
  for (int step = 0; step <= 1600000; ++step) {
    const float x = -16.0f * static_cast<float>(step) / 1600000.0f;
    const double exact = std::exp(static_cast<double>(x));
    worst = std::max(worst, std::fabs(ApproxExp(x) - exact) / exact);
  }
  EXPECT_LT(worst, 0.003);
  EXPECT_GT(worst, 0.002);  // a table this coarse cannot do better: guards the test itself
}

TEST(ComputeProbabilitiesTest, SumToOneAndDropFarTerms) {
  std::mt19937 random(7);
  std::normal_distribution<float> logit(0.0f, 4.0f);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<float> logits(110);
    for (float& x : logits) x = logit(random);
    const std::vector<float> p = ComputeProbabilities(logits, 1.0f);
    ASSERT_EQ(p.size(), logits.size());
    double sum = 0;
    for (const float v : p) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  const std::vector<float> p = ComputeProbabilities({0.0f, -15.99f, -16.01f}, 1.0f);
  EXPECT_GT(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
  // The scale applies to the difference from the largest logit.
  const std::vector<float> scaled = ComputeProbabilities({2.0f, -5.99f, -6.01f}, 2.0f);
  EXPECT_GT(scaled[1], 0.0f);
  EXPECT_EQ(scaled[2], 0.0f);
  EXPECT_EQ(ComputeProbabilities({3.0f, 3.0f}, 1.0f), (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(ComputeProbabilities({-1e30f}, 1.0f), (std::vector<float>{1.0f}));
  EXPECT_TRUE(ComputeProbabilities({}, 1.0f).empty());
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
