// spectrum128 against a second reading written from its definition alone:
// its own twiddle tables (from cos and sin, truncated, with the one listed
// irregular sine entry), its own wrapping butterflies, bit reversal, the
// row-reversed two-dimensional transform, the quadrant shift and both sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/alg_image.h"
#include "core/fixed_point.h"
#include "fourier/fourier_measures.h"
#include "testing/heap_checked_test.h"

namespace {

// Recomputes both spectrum128 sums with code that shares only isqrt32 with the library, then
// compares them exactly over several image sizes and textures. spectrumModel pads and flips the
// image, runs fftModel over the rows and then over the transposed result, places the magnitudes
// around the centre and adds up two regions. The comparison is exact, so the order of wrapping,
// truncating and shifting in the model matters as much as the formulas.
constexpr int32_t kN = 128;

struct Tables {
  int32_t cosQ8[kN / 2];
  int32_t sinQ8[kN / 2];
  Tables() {
    const double pi = std::acos(-1.0);
    for (int32_t t = 0; t < kN / 2; ++t) {
      cosQ8[t] = static_cast<int32_t>(std::trunc(256.0 * std::cos(2.0 * pi * t / kN)));
      sinQ8[t] = static_cast<int32_t>(std::trunc(-256.0 * std::sin(2.0 * pi * t / kN)));
    }
    // Must follow the loop, which writes −256 at this index.
    sinQ8[32] = -255;
  }
};

// Reinterprets the 32 bits as signed, so sums formed in unsigned arithmetic wrap without signed
// overflow.
int32_t wrapped(uint32_t v) { return static_cast<int32_t>(v); }

// Decimation in frequency, every sum and product wrapping in 32 bits.
void fftModel(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm) {
  // Built on the first call and shared by all later ones, since each image needs 256 transforms.
  static const Tables tables;
  std::vector<int32_t> aRe(inRe, inRe + kN), aIm(inIm, inIm + kN), bRe(kN), bIm(kN);
  for (int32_t s = 0; s < 7; ++s) {
    const int32_t length = kN >> s, half = length / 2;
    for (int32_t b = 0; b < kN; b += length) {
      for (int32_t j = 0; j < half; ++j) {
        const uint32_t xr = static_cast<uint32_t>(aRe[b + j]), xi = static_cast<uint32_t>(aIm[b + j]);
        const uint32_t yr = static_cast<uint32_t>(aRe[b + half + j]), yi = static_cast<uint32_t>(aIm[b + half + j]);
        const uint32_t c = static_cast<uint32_t>(tables.cosQ8[j << s]), sn = static_cast<uint32_t>(tables.sinQ8[j << s]);
        const uint32_t dr = xr - yr, di = xi - yi;
        bRe[b + j] = wrapped(xr + yr);
        bIm[b + j] = wrapped(xi + yi);
        // The conversion to signed comes before the division: signed division truncates toward
        // zero (−300 / 256 = −1), while dividing the unsigned value would turn a negative result
        // into a large positive one.
        bRe[b + half + j] = wrapped(c * dr - sn * di) / 256;
        bIm[b + half + j] = wrapped(sn * dr + c * di) / 256;
      }
    }
    std::swap(aRe, bRe);
    std::swap(aIm, bIm);
  }
  for (int32_t k = 0; k < kN; ++k) {
    int32_t r = 0;
    // Mirrors the 7 bits of k: 1 reads position 64 and 3 reads position 96.
    for (int32_t bit = 0; bit < 7; ++bit) r |= ((k >> bit) & 1) << (6 - bit);
    outRe[k] = aRe[r];
    outIm[k] = aIm[r];
  }
}

struct Sums {
  uint32_t ring;
  uint32_t axis;
};

Sums spectrumModel(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  // The image sits in the top-left corner with zeros to the right and below. Width and height must
  // not exceed 128, as nothing here clips them.
  std::vector<uint8_t> padded(kN * kN, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) padded[y * kN + x] = pixels[y * width + x];
  std::vector<int32_t> re(kN * kN), im(kN * kN, 0), rowRe(kN * kN), rowIm(kN * kN);
  // Rows are taken bottom up, so transform row 0 is padded row 127. Multiplying by 256 puts the
  // pixels in Q8, at most 65280.
  for (int32_t i = 0; i < kN; ++i)
    for (int32_t j = 0; j < kN; ++j) re[i * kN + j] = padded[(kN - 1 - i) * kN + j] * 256;
  for (int32_t i = 0; i < kN; ++i) fftModel(&re[i * kN], &im[i * kN], &rowRe[i * kN], &rowIm[i * kN]);
  // After the transpose, row k holds horizontal frequency k for all image rows, so the second pass
  // can again work on contiguous data and yields F[k][l] with l vertical.
  std::vector<int32_t> tRe(kN * kN), tIm(kN * kN), fRe(kN * kN), fIm(kN * kN);
  for (int32_t i = 0; i < kN; ++i)
    for (int32_t j = 0; j < kN; ++j) {
      tRe[j * kN + i] = rowRe[i * kN + j];
      tIm[j * kN + i] = rowIm[i * kN + j];
    }
  for (int32_t k = 0; k < kN; ++k) fftModel(&tRe[k * kN], &tIm[k * kN], &fRe[k * kN], &fIm[k * kN]);
  // Swaps the halves so that frequency 0 lands on 64, 64 on 0 and 127 on 63.
  auto shift = [](int32_t k) { return k < kN / 2 ? k + kN / 2 : k - kN / 2; };
  std::vector<uint32_t> m(kN * kN);
  for (int32_t k = 0; k < kN; ++k)
    for (int32_t l = 0; l < kN; ++l) {
      const int64_t a = fRe[k * kN + l], b = fIm[k * kN + l];
      const uint64_t power = static_cast<uint64_t>(a * a) + static_cast<uint64_t>(b * b);
      // Zero frequency lands at row 127 − 64 = 63, column 64. The power is cut to 32 bits before
      // the root, so strong terms wrap: a component of 2^24 gives 2^48 >> 16 = 2^32, which becomes
      // 0.
      m[(kN - 1 - shift(l)) * kN + shift(k)] = isqrt32(static_cast<uint32_t>(power >> 16)) >> 8;
    }
  auto at = [&](int32_t r, int32_t c) { return m[r * kN + c]; };
  Sums s{0, 0};
  for (int32_t i = 0; i < kN; ++i) {
    // Leaves out the 48 central positions, so 80 remain and 6 · 80 = 480 points are added. The two
    // bands cross only inside that gap, so no point counts twice.
    if (i >= 40 && i < 88) continue;
    s.axis += at(i, 64) + at(i, 65) + at(i, 66);
    s.axis += at(63, i) + at(64, i) + at(65, i);
  }
  // A 15 × 15 square without row 64 and column 65 leaves 14 · 14 = 196 points, among them the zero
  // frequency at (63, 64).
  for (int32_t r = 57; r <= 71; ++r)
    for (int32_t c = 58; c <= 72; ++c)
      if (r != 64 && c != 65) s.ring += at(r, c);
  return s;
}

class Spectrum128LiteralTest : public HeapCheckedTest {};

TEST_F(Spectrum128LiteralTest, SumsMatchTheModelOverSizesAndTextures) {
  struct Size {
    int32_t width, height;
  };
  uint32_t seed = 162;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low 8 bits, which repeat with short periods in a generator modulo 2^32.
    return seed >> 8;
  };
  for (const Size size : {Size{80, 80}, Size{128, 128}, Size{1, 1}, Size{37, 100}, Size{128, 5}}) {
    for (int32_t trial = 0; trial < 12; ++trial) {
      std::vector<uint8_t> pixels(static_cast<size_t>(size.width * size.height));
      const uint32_t period = 2 + next() % 9;
      const uint32_t kind = next() % 3;
      for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
          // Drawn for every pixel even when a pattern replaces it, so the number of draws per
          // image does not depend on kind.
          uint32_t v = next() % 256;                                     // noise
          if (kind == 1) v = (static_cast<uint32_t>(x) / period) & 1 ? 255 : 0;  // columns
          // With period 4 the ramp runs 0, 63, 127, 191 along x + y.
          if (kind == 2) v = ((static_cast<uint32_t>(x + y)) % period) * 255 / period;  // diagonal ramps
          pixels[static_cast<size_t>(y * size.width + x)] = static_cast<uint8_t>(v);
        }
      AlgImage* image = createImage(size.width, size.height, 1);
      // One contiguous copy, which relies on image rows lying exactly width bytes apart.
      std::copy(pixels.begin(), pixels.end(), static_cast<uint8_t*>(image->data));
      // Non-zero start values, so an output left unwritten does not look like a sum of 0.
      uint32_t ring = 1, axis = 1;
      ASSERT_TRUE(spectrum128(image, size.width, size.height, &ring, &axis));
      releaseImageRef(&image);
      const Sums want = spectrumModel(pixels, size.width, size.height);
      EXPECT_EQ(ring, want.ring) << size.width << " × " << size.height << " kind " << kind;
      EXPECT_EQ(axis, want.axis) << size.width << " × " << size.height << " kind " << kind;
    }
  }
}

}  // namespace
