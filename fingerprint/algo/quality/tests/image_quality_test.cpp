// The quality score's combination step and factors at their thresholds, and
// computeQuality on images whose measures are known.
#include "quality/image_quality.h"

#include <gtest/gtest.h>

#include <vector>

#include "fourier/fourier_measures.h"
#include "testing/heap_checked_test.h"
#include "quality/tests/quality_test_support.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

// Checks the quality score from the inside out: first the two damping factors, then their
// combination with the other measures, then whole images. Factors, share, coherence and balances
// are fixed-point numbers with 65536 as 1.0. The combination cases start from unitMeasures, where
// nothing lowers the score, and change a few fields, so a different score traces back to them. The
// image tests then go through computeQuality, which also reports the share, as a percentage.
class ImageQualityTest : public HeapCheckedTest {};

TEST_F(ImageQualityTest, SpectralAndProfileFactorsAtTheirThresholds) {
  struct Ring { uint32_t ringSum; int32_t factor; };
  // Between 20000 and 30000 the factor falls in a straight line: 25000 is halfway, 32768, and
  // 29999 leaves 65536 / 10000, truncated to 6. The largest 32-bit value must give 0; read as
  // signed it would be −1 and pass as a low sum.
  for (const Ring c : {Ring{0, 65536}, Ring{19999, 65536}, Ring{20000, 65536}, Ring{25000, 32768},
                       Ring{29999, 6}, Ring{30000, 0}, Ring{30001, 0}, Ring{0xFFFFFFFFu, 0}}) {
    EXPECT_EQ(spectralFactor(c.ringSum), c.factor) << c.ringSum;
  }
  struct Profile { uint32_t axisSum; int32_t variation; int32_t factor; };
  // At 16100 even a variation of 99999 is ignored. One above, the factor falls from 1.0 to 0 at
  // 10200, so 5100 gives half and 10199 leaves 6.
  for (const Profile c : {Profile{16100, 99999, 65536}, Profile{16101, 0, 65536}, Profile{16101, 5100, 32768},
                          Profile{20000, 10199, 6}, Profile{20000, 10200, 0}, Profile{20000, 50000, 0}}) {
    EXPECT_EQ(profileFactor(c.axisSum, c.variation), c.factor) << c.axisSum << " " << c.variation;
  }
}

// Measures whose every factor is 1.0 and whose texture energy root is e.
QualityMeasures unitMeasures(int32_t e) {
  // Zeroed balances, ring sum and axis sum are neutral: the balances add nothing to the share and
  // both damping factors stay at 1.0.
  QualityMeasures m{};
  m.share = 65536;
  m.coherence = 65536;
  // Three equal squares have the mean e², so the root is exactly e.
  for (int32_t& a : m.energy) a = e * e;
  return m;
}

TEST_F(ImageQualityTest, CombinationStepTable) {
  struct Case {
    const char* what;
    QualityMeasures m;
    int32_t quality;
  };
  auto with = [](QualityMeasures m, auto edit) {
    edit(m);
    return m;
  };
  // The expected scores follow q · 100 / 140, truncated and capped at 100: 139 gives 99 and 141
  // still gives 100.
  const Case cases[] = {
      {"q = 140 scores 100", unitMeasures(140), 100},
      {"q = 139 scores 99", unitMeasures(139), 99},
      {"q = 141 scores 100", unitMeasures(141), 100},
      {"q = 14 scores 10", unitMeasures(14), 10},
      // The energies' mean truncates before the root: (3·140² − 1) / 3.
      {"mean energy truncates", with(unitMeasures(140), [](QualityMeasures& m) { m.energy[0] -= 1; }), 99},
      {"coherence counts twice",
       with(unitMeasures(140), [](QualityMeasures& m) { m.coherence = 32768; }), 25},
      {"B + s above 1.0 is clamped",
       with(unitMeasures(140), [](QualityMeasures& m) { m.balance[0] = m.balance[1] = m.balance[2] = 65536; }), 100},
      // All negative: the smallest balance, −40000, with s = 39999: −1.
      {"B + s below 0 scores 0",
       with(unitMeasures(140), [](QualityMeasures& m) {
         // The values tell the rules apart: averaging the balances would leave S = 26665 and score
         // 40, so only the smallest balance explains 0.
         m.share = 39999;
         m.balance[0] = -1;
         m.balance[1] = -40000;
         m.balance[2] = -2;
       }), 0},
      // Mixed signs: the truncated mean (−65536 + 0 + 32768) / 3 = −10922,
      // so S = 65536 − 10922 = 54614 and q = (54614 · 140) >> 16 = 116.
      {"mixed balances average",
       with(unitMeasures(140), [](QualityMeasures& m) {
         // The middle balance stays 0, so the set is neither all negative nor all positive. The
         // smallest would score 0 and the largest 100.
         m.balance[0] = -65536;
         m.balance[2] = 32768;
       }), 82},
      // All positive: the largest; S = 16384 + 16384 = 0.5 → q = 70 → 50.
      {"positive balances take the largest",
       with(unitMeasures(140), [](QualityMeasures& m) {
         // The largest sits in the middle, so taking the first or last balance fails; the average
         // would score 32.
         m.share = 16384;
         m.balance[0] = 1;
         m.balance[1] = 16384;
         m.balance[2] = 2;
       }), 50},
      {"ringSum 25000 halves q",
       with(unitMeasures(140), [](QualityMeasures& m) { m.ringSum = 25000; }), 50},
      {"ringSum 30001 zeroes q",
       with(unitMeasures(140), [](QualityMeasures& m) { m.ringSum = 30001; }), 0},
      {"axis energy at 16100 ignores the profile",
       with(unitMeasures(140), [](QualityMeasures& m) {
         // A variation of 10200 would zero the score if it were read, so 100 proves that it is
         // not.
         m.axisSum = 16100;
         m.profileVariation = 10200;
       }), 100},
      {"axis energy above 16100 reads the profile",
       with(unitMeasures(140), [](QualityMeasures& m) {
         m.axisSum = 16101;
         m.profileVariation = 5100;
       }), 50},
  };
  for (const Case& c : cases) EXPECT_EQ(qualityFromMeasures(c.m), c.quality) << c.what;
}

TEST_F(ImageQualityTest, UniformImageScoresZero) {
  // No gradient (share 0) and no orientation (coherence 0).
  OwnedImage image(80, 80, std::vector<uint8_t>(80 * 80, 180));
  int32_t quality = -1, share = -1;
  // A score of 0 is a valid result here, so the call must still return true.
  ASSERT_TRUE(computeQuality(image.get(), &quality, &share));
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(share, 0);
}

TEST_F(ImageQualityTest, OtherElementSizesWriteNothing) {
  OwnedImage image(80, 80, 2);
  int32_t quality = -7, share = -8;
  // True does not promise that results were written: with two-byte elements both presets survive,
  // so a caller has to initialise them.
  EXPECT_TRUE(computeQuality(image.get(), &quality, &share));
  EXPECT_EQ(quality, -7);
  EXPECT_EQ(share, -8);
}

TEST_F(ImageQualityTest, StrongEvenRidgesScoreFull) {
  // Diagonal ridges of period 8, levels 200 and 70: every pixel is strong
  // (share 100 %), the blocks are coherent, the spectrum stays below both
  // thresholds.
  std::vector<uint8_t> ridges(80 * 80);
  for (int32_t i = 0; i < 80 * 80; ++i) ridges[static_cast<size_t>(i)] = ((i % 80 + i / 80) / 4) % 2 ? 200 : 70;
  OwnedImage image(80, 80, ridges);
  uint32_t ring = 0, axis = 0;
  ASSERT_TRUE(spectrum128(image.get(), 80, 80, &ring, &axis));
  // Checked first so that neither damping factor can be what lowers the score if the 100 below is
  // missed.
  EXPECT_LE(ring, 19999u);
  EXPECT_LE(axis, kProfileAxisSum);
  int32_t quality = -1, share = -1;
  ASSERT_TRUE(computeQuality(image.get(), &quality, &share));
  EXPECT_EQ(quality, 100);
  EXPECT_EQ(share, 100);
}

}  // namespace
