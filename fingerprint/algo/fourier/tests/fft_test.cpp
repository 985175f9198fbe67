// The 128-, 64- and 32-point FFTs: their twiddle tables, exact results for
// impulses and constants, bit-exactness against a literal model of the
// butterflies (including wrapping inputs), and accuracy against a
// double-precision DFT.
#include "fourier/fft.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "testing/heap_checked_test.h"

namespace {

// Tests the three FFT sizes through one table of function pointers and twiddle tables, so each
// property is checked on 128, 64 and 32 points by the same code. The expected values come from
// three sources: closed-form spectra, an integer copy of the butterflies that must agree bit for
// bit, and a floating-point DFT that must agree within a bound. Most tests go through run, which
// supplies separate, pre-filled output vectors; the in-place and failure tests call the transforms
// directly. Random inputs come from fixed seeds, so a failure repeats with the same data.
struct Size {
  int32_t points;
  int32_t log2n;
  // Arguments are input re, input im, output re, output im, then log2n. The outputs may be the
  // input arrays themselves, which TransformsInPlace checks.
  void (*transform)(const int32_t*, const int32_t*, int32_t*, int32_t*, int32_t);
  // Both tables hold points / 2 entries in Q8, where 256 stands for 1.0. The sine table already
  // carries the minus sign of the forward transform.
  const int32_t* cos;
  const int32_t* sin;
};

// In each row points must equal 1 << log2n and the tables must belong to that size, because
// literalModel derives its strides and its bit reversal from these fields without checking them.
const Size kSizes[] = {
    {128, 7, fft128, kFftCos128Q8, kFftSin128Q8},
    {64, 6, fft64, kFftCos64Q8, kFftSin64Q8},
    {32, 5, fft32, kFftCos32Q8, kFftSin32Q8},
};

struct Spectrum {
  std::vector<int32_t> re;
  std::vector<int32_t> im;
};

Spectrum run(const Size& size, const std::vector<int32_t>& re, const std::vector<int32_t>& im) {
  // The outputs start with a recognisable non-zero pattern, so a bin the transform fails to write
  // shows up as a wrong value instead of passing as a zero.
  Spectrum out{std::vector<int32_t>(size.points, 0x5A5A5A5A), std::vector<int32_t>(size.points, 0x5A5A5A5A)};
  size.transform(re.data(), im.data(), out.re.data(), out.im.data(), size.log2n);
  return out;
}

// The butterflies written out once more, in unsigned arithmetic so that
// every sum and product wraps modulo 2^32 like the target's registers.
Spectrum literalModel(const Size& size, const std::vector<int32_t>& inRe,
                      const std::vector<int32_t>& inIm) {
  const int32_t n = size.points;
  std::vector<uint32_t> re(inRe.begin(), inRe.end());
  std::vector<uint32_t> im(inIm.begin(), inIm.end());
  // Divides by 256 toward zero. A plain right shift rounds negative values down, so the magnitude
  // is shifted and then negated: −300 gives −(300 >> 8) = −1, where −300 >> 8 would give −2.
  // Negating in unsigned arithmetic also handles INT32_MIN, whose magnitude does not fit in
  // int32_t.
  auto towardZero256 = [](uint32_t v) {
    const auto s = static_cast<int32_t>(v);
    return static_cast<uint32_t>(s < 0 ? -static_cast<int32_t>((0u - v) >> 8) : s >> 8);
  };
  for (int32_t stage = 0; stage < size.log2n; ++stage) {
    // Distance between the two inputs of a butterfly. For 128 points it runs 64, 32, … down to 1
    // in the last stage.
    const int32_t half = (n >> stage) / 2;
    std::vector<uint32_t> nextRe(n);
    std::vector<uint32_t> nextIm(n);
    for (int32_t block = 0; block < n; block += 2 * half) {
      for (int32_t j = 0; j < half; ++j) {
        // Later stages step through the same table with stride 2^stage. The largest index is (half
        // − 1) << stage = n / 2 − 2^stage, so it stays inside the table: for 128 points at stage
        // 3, 7 << 3 = 56.
        const auto c = static_cast<uint32_t>(size.cos[j << stage]);
        const auto s = static_cast<uint32_t>(size.sin[j << stage]);
        const uint32_t dr = re[block + j] - re[block + half + j];
        const uint32_t di = im[block + j] - im[block + half + j];
        // The sum outputs are not scaled down, so a constant input doubles at every stage and ends
        // as N times its value in bin 0.
        nextRe[block + j] = re[block + j] + re[block + half + j];
        nextIm[block + j] = im[block + j] + im[block + half + j];
        // Complex product (c + i·s)(dr + i·di). The combined products wrap first and are divided
        // by 256 once; dividing each product separately would truncate twice and change the low
        // bits.
        nextRe[block + half + j] = towardZero256(c * dr - s * di);
        nextIm[block + half + j] = towardZero256(s * dr + c * di);
      }
    }
    re.swap(nextRe);
    im.swap(nextIm);
  }
  Spectrum out{std::vector<int32_t>(n), std::vector<int32_t>(n)};
  for (int32_t k = 0; k < n; ++k) {
    int32_t r = 0;
    // The stages leave the bins in bit-reversed order, so bin k is fetched from the index with its
    // log2n bits mirrored. With 5 bits, k = 6 (00110) reads position 12 (01100).
    for (int32_t b = 0; b < size.log2n; ++b) r |= ((k >> b) & 1) << (size.log2n - 1 - b);
    out.re[k] = static_cast<int32_t>(re[r]);
    out.im[k] = static_cast<int32_t>(im[r]);
  }
  return out;
}

std::vector<int32_t> randomVector(std::mt19937& rng, int32_t n, int32_t lo, int32_t hi) {
  // Both ends are inclusive, so the full INT32_MIN to INT32_MAX range can be asked for without
  // computing hi − lo in 32 bits.
  std::uniform_int_distribution<int32_t> dist(lo, hi);
  std::vector<int32_t> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

class FftTest : public HeapCheckedTest {};

TEST_F(FftTest, TwiddleTablesFollowTheirConstructionRules) {
  const double pi = std::acos(-1.0);
  for (int32_t t = 0; t < 64; ++t) {
    EXPECT_EQ(kFftCos128Q8[t], static_cast<int32_t>(std::trunc(256 * std::cos(2 * pi * t / 128)))) << t;
    // Truncation would give −256 at t = 32, where the sine is exactly 1. The table holds −255
    // there, and the bit-exact results depend on that entry.
    const int32_t sine = t == 32 ? -255 : static_cast<int32_t>(std::trunc(-256 * std::sin(2 * pi * t / 128)));
    EXPECT_EQ(kFftSin128Q8[t], sine) << t;
  }
  for (int32_t t = 0; t < 32; ++t) {
    // This table rounds to nearest, while the 128-point one truncates: 256·cos(2π/64) ≈ 254.77
    // becomes 255 here and would be 254 under the other rule.
    EXPECT_EQ(kFftCos64Q8[t], static_cast<int32_t>(std::lround(256 * std::cos(2 * pi * t / 64)))) << t;
    EXPECT_EQ(kFftSin64Q8[t], static_cast<int32_t>(std::lround(-256 * std::sin(2 * pi * t / 64)))) << t;
  }
  // The 32-point values are listed because no single rounding rule yields them: at index 4 the
  // cosine is 182 and the sine −181, although both true magnitudes are about 181.02.
  const int32_t cos32[16] = {256, 251, 237, 213, 182, 142, 98, 50, 0, -50, -98, -142, -182, -213, -237, -251};
  const int32_t sin32[16] = {0, -50, -98, -142, -181, -213, -236, -251, -256, -251, -236, -213, -181, -142, -98, -50};
  for (int32_t t = 0; t < 16; ++t) {
    EXPECT_EQ(kFftCos32Q8[t], cos32[t]) << t;
    EXPECT_EQ(kFftSin32Q8[t], sin32[t]) << t;
  }
}

TEST_F(FftTest, TwiddleTablesBeginWithTheListedEntries) {
  struct Row {
    const int32_t* table;
    std::vector<int32_t> begins;
  };
  const Row rows[] = {
      {kFftCos128Q8, {256, 255, 254, 253, 251}}, {kFftSin128Q8, {0, -12, -25, -37, -49}},
      {kFftCos64Q8, {256, 255, 251, 245}},       {kFftSin64Q8, {0, -25, -50, -74}},
  };
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.begins.size(); ++i) EXPECT_EQ(row.table[i], row.begins[i]) << i;
  }
  EXPECT_EQ(kFftSin128Q8[32], -255);
}

TEST_F(FftTest, ImpulsesAndConstantsGiveExactSpectra) {
  struct Case {
    int32_t at;     // impulse position, or −1 for a constant
    int32_t value;
  };
  // These inputs lose nothing to truncation. An impulse at 0 meets only the twiddle (256, 0), so
  // v·256 / 256 returns v, and a constant makes every difference 0. The largest result, 128 ·
  // 65280 = 8355840, is far from overflow.
  const Case cases[] = {{0, 256}, {0, 1}, {0, -70000}, {-1, 1}, {-1, 65280}, {-1, -3}};
  for (const Size& size : kSizes) {
    for (const Case& c : cases) {
      std::vector<int32_t> re(size.points, c.at < 0 ? c.value : 0);
      if (c.at >= 0) re[c.at] = c.value;
      const std::vector<int32_t> im(size.points, 0);
      const Spectrum out = run(size, re, im);
      for (int32_t k = 0; k < size.points; ++k) {
        const int32_t expected = c.at >= 0 ? c.value : (k == 0 ? size.points * c.value : 0);
        ASSERT_EQ(out.re[k], expected) << size.points << " value " << c.value << " bin " << k;
        ASSERT_EQ(out.im[k], 0) << size.points << " value " << c.value << " bin " << k;
      }
    }
  }
}

TEST_F(FftTest, MatchesTheLiteralButterflyModelBitForBit) {
  std::mt19937 rng(1162);
  struct Range {
    int32_t lo;
    int32_t hi;
  };
  // Q8 pixels, small values where the truncation toward zero shows, and the
  // full 32-bit range where sums and products wrap.
  const Range ranges[] = {{0, 65280}, {-65280, 65280}, {-300, 300}, {INT32_MIN, INT32_MAX}};
  for (const Size& size : kSizes) {
    for (const Range& range : ranges) {
      for (int32_t trial = 0; trial < 40; ++trial) {
        const auto re = randomVector(rng, size.points, range.lo, range.hi);
        const auto im = randomVector(rng, size.points, range.lo, range.hi);
        const Spectrum expected = literalModel(size, re, im);
        const Spectrum out = run(size, re, im);
        ASSERT_EQ(out.re, expected.re) << size.points << " range " << range.lo;
        ASSERT_EQ(out.im, expected.im) << size.points << " range " << range.lo;
      }
    }
  }
}

TEST_F(FftTest, TransformsInPlace) {
  std::mt19937 rng(7);
  for (const Size& size : kSizes) {
    auto re = randomVector(rng, size.points, -65280, 65280);
    auto im = randomVector(rng, size.points, -65280, 65280);
    // The reference must be computed first, because the in-place call below overwrites re and im.
    const Spectrum expected = run(size, re, im);
    size.transform(re.data(), im.data(), re.data(), im.data(), size.log2n);
    EXPECT_EQ(re, expected.re) << size.points;
    EXPECT_EQ(im, expected.im) << size.points;
  }
}

// Error bound against the exact DFT, per component: each stage's Q8 twiddle
// is within one unit per component of the true value (relative error at
// most √2/256 on the stage value, whose magnitude is bounded by Σ|x|), and
// each truncation loses less than one unit per component, which the later
// stages carry to at most N outputs: |error| ≤ 1.5 · log2n · Σ|x| / 256 +
// 1.5 · N. The RMS error over all bins must stay below 1.5 % of the RMS
// spectrum, far below what a misplaced twiddle or butterfly leaves.
TEST_F(FftTest, AgreesWithADoublePrecisionDft) {
  std::mt19937 rng(2025);
  const double pi = std::acos(-1.0);
  for (const Size& size : kSizes) {
    const int32_t n = size.points;
    for (int32_t trial = 0; trial < 60; ++trial) {
      const bool real = trial % 2 == 0;
      // Even trials are purely real and non-negative, like Q8 pixels (255 · 256 = 65280); odd
      // trials are complex with both signs.
      const auto re = randomVector(rng, n, real ? 0 : -65280, 65280);
      const auto im = real ? std::vector<int32_t>(n, 0) : randomVector(rng, n, -65280, 65280);
      const Spectrum out = run(size, re, im);
      double absSum = 0;
      for (int32_t i = 0; i < n; ++i) absSum += std::hypot(re[i], im[i]);
      // For 32 points this is about 2.9 % of the summed magnitudes plus 48.
      const double bound = 1.5 * size.log2n * absSum / 256 + 1.5 * n;
      double errorSquares = 0;
      double spectrumSquares = 0;
      for (int32_t k = 0; k < n; ++k) {
        double xr = 0;
        double xi = 0;
        for (int32_t j = 0; j < n; ++j) {
          const double a = -2 * pi * j * k / n;
          xr += re[j] * std::cos(a) - im[j] * std::sin(a);
          xi += re[j] * std::sin(a) + im[j] * std::cos(a);
        }
        ASSERT_LE(std::fabs(out.re[k] - xr), bound) << n << " bin " << k;
        ASSERT_LE(std::fabs(out.im[k] - xi), bound) << n << " bin " << k;
        errorSquares += (out.re[k] - xr) * (out.re[k] - xr) + (out.im[k] - xi) * (out.im[k] - xi);
        spectrumSquares += xr * xr + xi * xi;
      }
      // Errors are pooled over all bins before dividing, so a bin whose true value is near zero
      // cannot blow up the ratio.
      EXPECT_LE(std::sqrt(errorSquares / spectrumSquares), 0.015) << n << " trial " << trial;
    }
  }
}

// Parseval: Σ|X|² = N Σ|x|² up to the twiddle error, about 2 % here.
TEST_F(FftTest, KeepsEnergyLikeParseval) {
  std::mt19937 rng(31);
  for (const Size& size : kSizes) {
    for (int32_t trial = 0; trial < 20; ++trial) {
      const auto re = randomVector(rng, size.points, -65280, 65280);
      const auto im = randomVector(rng, size.points, -65280, 65280);
      const Spectrum out = run(size, re, im);
      // Energies are summed in double because a single square, 65280² ≈ 4.26 · 10^9, already
      // exceeds int32_t.
      double in = 0;
      double spectrum = 0;
      for (int32_t i = 0; i < size.points; ++i) {
        in += double(re[i]) * re[i] + double(im[i]) * im[i];
        spectrum += double(out.re[i]) * out.re[i] + double(out.im[i]) * out.im[i];
      }
      EXPECT_NEAR(spectrum / (in * size.points), 1.0, 0.03) << size.points;
    }
  }
}

// The integer butterflies are linear up to their truncations: the transform
// of a sum differs from the sum of the transforms by less than 1.5 N per
// component for each of the three transforms involved.
TEST_F(FftTest, IsLinearUpToTruncation) {
  std::mt19937 rng(99);
  for (const Size& size : kSizes) {
    for (int32_t trial = 0; trial < 20; ++trial) {
      const int32_t n = size.points;
      const auto xr = randomVector(rng, n, -30000, 30000);
      const auto xi = randomVector(rng, n, -30000, 30000);
      const auto yr = randomVector(rng, n, -30000, 30000);
      const auto yi = randomVector(rng, n, -30000, 30000);
      std::vector<int32_t> sr(n);
      std::vector<int32_t> si(n);
      for (int32_t i = 0; i < n; ++i) {
        // Each sum stays within ±60000, inside the ±65280 range the other tests use.
        sr[i] = xr[i] + yr[i];
        si[i] = xi[i] + yi[i];
      }
      const Spectrum fx = run(size, xr, xi);
      const Spectrum fy = run(size, yr, yi);
      const Spectrum fs = run(size, sr, si);
      for (int32_t k = 0; k < n; ++k) {
        // 4.5 N is three transforms at 1.5 N each, for example 144 for 32 points. The twiddle
        // error needs no allowance, since all three runs use the same table values and it cancels.
        ASSERT_LE(std::abs(fs.re[k] - fx.re[k] - fy.re[k]), 4.5 * n) << n << " bin " << k;
        ASSERT_LE(std::abs(fs.im[k] - fx.im[k] - fy.im[k]), 4.5 * n) << n << " bin " << k;
      }
    }
  }
}

// A shifted impulse a·δ[m] turns into a·e^(−2πi mk/N): the sign of the
// sine tables makes the transform the forward DFT.
TEST_F(FftTest, ShiftedImpulseRotatesForward) {
  const double pi = std::acos(-1.0);
  for (const Size& size : kSizes) {
    // Shifts 1 and N − 1 have conjugate spectra, so a flipped sine sign would exchange them. With
    // m = 1 and k = N / 4 the imaginary part must be near −65280; the opposite sign misses by far
    // more than the bound, about 2870 for 128 points.
    for (const int32_t m : {1, 3, size.points / 2, size.points - 1}) {
      std::vector<int32_t> re(size.points, 0);
      re[m] = 65280;
      const Spectrum out = run(size, re, std::vector<int32_t>(size.points, 0));
      for (int32_t k = 0; k < size.points; ++k) {
        const double a = -2 * pi * m * k / size.points;
        const double bound = 1.5 * size.log2n * 65280 / 256 + 1.5 * size.points;
        ASSERT_NEAR(out.re[k], 65280 * std::cos(a), bound) << size.points << " m " << m << " k " << k;
        ASSERT_NEAR(out.im[k], 65280 * std::sin(a), bound) << size.points << " m " << m << " k " << k;
      }
    }
  }
}

TEST_F(FftTest, FailedAllocationsZeroTheOutputAndLeakNothing) {
  for (const Size& size : kSizes) {
    const std::vector<int32_t> re(size.points, 1000);
    const std::vector<int32_t> im(size.points, -7);
    const int64_t blocksBefore = test_allocator::stats().liveBlocks;
    // Every k from 1 to 8 is expected to make the call fail, so the test relies on each size
    // reaching at least eight counted allocations.
    for (int64_t k = 1; k <= 8; ++k) {
      test_allocator::failAllocation(k);
      // Filled with 99 so that the zeros expected below prove that the failing call cleared the
      // outputs.
      std::vector<int32_t> outRe(size.points, 99);
      std::vector<int32_t> outIm(size.points, 99);
      EXPECT_FALSE(fftTransform(size.points, re.data(), im.data(), outRe.data(), outIm.data(), size.log2n))
          << size.points << " allocation " << k;
      EXPECT_EQ(outRe, std::vector<int32_t>(size.points, 0)) << size.points << " allocation " << k;
      EXPECT_EQ(outIm, std::vector<int32_t>(size.points, 0)) << size.points << " allocation " << k;
      // outRe and outIm are alive here but were not when blocksBefore was taken, so equality
      // relies on the counter leaving vector storage out.
      EXPECT_EQ(test_allocator::stats().liveBlocks, blocksBefore) << size.points << " allocation " << k;
    }
    // Turns the failure off again; the same inputs must then succeed, with bin 0 equal to the
    // plain sum 1000 · N.
    test_allocator::failAllocation(0);
    std::vector<int32_t> outRe(size.points);
    std::vector<int32_t> outIm(size.points);
    EXPECT_TRUE(fftTransform(size.points, re.data(), im.data(), outRe.data(), outIm.data(), size.log2n));
    EXPECT_EQ(outRe[0], 1000 * size.points);
  }
}

TEST_F(FftTest, RefusesSizesWithoutTables) {
  const std::vector<int32_t> in(128, 5);
  std::vector<int32_t> outRe(128, 99);
  std::vector<int32_t> outIm(128, 99);
  // 128 has tables, but 6 is not its log2n, so the pair is refused and the outputs are zeroed. The
  // 16-point call below has a consistent pair and is refused for its size.
  EXPECT_FALSE(fftTransform(128, in.data(), in.data(), outRe.data(), outIm.data(), 6));
  EXPECT_EQ(outRe, std::vector<int32_t>(128, 0));
  EXPECT_FALSE(fftTransform(16, in.data(), in.data(), outRe.data(), outIm.data(), 4));
}

}  // namespace
