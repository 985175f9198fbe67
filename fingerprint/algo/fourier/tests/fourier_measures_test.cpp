// The 128-, 64- and 32-point spectral measures: worked images with known
// spectra, bit-exactness against a model built from the library's own FFTs
// with the regions written out independently, agreement with a
// double-precision DFT, padding, and failed allocations.
#include "fourier/fourier_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "fourier/fft.h"
#include "core/fixed_point.h"
#include "testing/heap_checked_test.h"

namespace {

using Pixels = std::vector<uint8_t>;
using FftFn = void (*)(const int32_t*, const int32_t*, int32_t*, int32_t*, int32_t);

AlgImage viewOf(Pixels& pixels, int32_t width, int32_t height) {
  AlgImage img;
  initImageHeader(&img, width, height, 1);
  img.data = pixels.data();
  return img;
}

// The n × n magnitude positions of F[k][l]: frequencies folded around the
// centre, vertical frequency counted upwards.
int32_t rowOf(int32_t l, int32_t n) { return n - 1 - (l + n / 2) % n; }
int32_t colOf(int32_t k, int32_t n) { return (k + n / 2) % n; }

// F[k][l] (index k·n + l) of an n × n padded image, through the library's
// FFT: rows upside down and in Q8, rows transformed, then columns.
void modelPlanes(int32_t n, int32_t log2n, FftFn fft, const Pixels& padded, std::vector<int32_t>* re,
                 std::vector<int32_t>* im) {
  std::vector<int32_t> rowRe(n * n);
  std::vector<int32_t> rowIm(n * n);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<int32_t> r(n);
    std::vector<int32_t> z(n, 0);
    for (int32_t j = 0; j < n; ++j) r[j] = padded[(n - 1 - i) * n + j] * 256;
    fft(r.data(), z.data(), &rowRe[i * n], &rowIm[i * n], log2n);
  }
  re->assign(n * n, 0);
  im->assign(n * n, 0);
  for (int32_t k = 0; k < n; ++k) {
    std::vector<int32_t> cr(n);
    std::vector<int32_t> ci(n);
    for (int32_t i = 0; i < n; ++i) {
      cr[i] = rowRe[i * n + k];
      ci[i] = rowIm[i * n + k];
    }
    fft(cr.data(), ci.data(), &(*re)[k * n], &(*im)[k * n], log2n);
  }
}

uint64_t power(int32_t re, int32_t im) {
  return static_cast<uint64_t>(int64_t{re} * re) + static_cast<uint64_t>(int64_t{im} * im);
}

uint32_t floorSqrt(uint64_t v) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<uint32_t>(r);
}

bool inRing128(int32_t r, int32_t c) { return std::abs(r - 64) <= 7 && std::abs(c - 65) <= 7 && r != 64 && c != 65; }
bool inAxis128(int32_t r, int32_t c) {
  const bool farRow = r < 40 || r >= 88;
  const bool farCol = c < 40 || c >= 88;
  return (c >= 64 && c <= 66 && farRow) || (r >= 63 && r <= 65 && farCol);
}
bool inDisc64(int32_t r, int32_t c) {
  return r != 31 && c != 32 && (r - 31) * (r - 31) + (c - 32) * (c - 32) <= 196;
}
bool inRing32(int32_t r, int32_t c) {
  const int32_t d2 = (r - 15) * (r - 15) + (c - 16) * (c - 16);
  return r != 15 && c != 16 && d2 >= 9 && d2 <= 64;
}

struct Sums128 {
  uint32_t ring;
  uint32_t axis;
};

Sums128 model128(const Pixels& padded) {
  std::vector<int32_t> re;
  std::vector<int32_t> im;
  modelPlanes(128, 7, fft128, padded, &re, &im);
  std::vector<uint32_t> m(128 * 128);
  for (int32_t k = 0; k < 128; ++k) {
    for (int32_t l = 0; l < 128; ++l) {
      const auto low = static_cast<uint32_t>(power(re[k * 128 + l], im[k * 128 + l]) >> 16);
      m[rowOf(l, 128) * 128 + colOf(k, 128)] = floorSqrt(low) >> 8;
    }
  }
  Sums128 s{0, 0};
  for (int32_t r = 0; r < 128; ++r) {
    for (int32_t c = 0; c < 128; ++c) {
      if (inRing128(r, c)) s.ring += m[r * 128 + c];
      if (inAxis128(r, c)) s.axis += m[r * 128 + c];
    }
  }
  return s;
}

// Mean normalised magnitude over a region, from magnitudes in row-major
// n × n order.
int32_t normalisedMean(int32_t n, const std::vector<int64_t>& m, bool (*region)(int32_t, int32_t)) {
  int64_t lo = 10000000000000000;
  int64_t hi = 0;
  for (const int64_t v : m) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  int32_t sum = 0;
  int32_t count = 0;
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      if (!region(r, c)) continue;
      sum += hi == lo ? 0 : static_cast<int32_t>((m[r * n + c] - lo) * 255000 / (hi - lo));
      ++count;
    }
  }
  return sum / count;
}

int32_t modelMeasure(int32_t n, const Pixels& padded) {
  std::vector<int32_t> re;
  std::vector<int32_t> im;
  const int32_t log2n = n == 64 ? 6 : 5;
  modelPlanes(n, log2n, n == 64 ? fft64 : fft32, padded, &re, &im);
  std::vector<int64_t> m(n * n);
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t l = 0; l < n; ++l) {
      m[rowOf(l, n) * n + colOf(k, n)] = sqrtCordic64(static_cast<int64_t>(power(re[k * n + l], im[k * n + l])));
    }
  }
  return normalisedMean(n, m, n == 64 ? inDisc64 : inRing32);
}

// The same measure from an exact DFT, with the ideal magnitude 256·|F|.
int32_t doubleMeasure(int32_t n, const Pixels& padded) {
  const double pi = std::acos(-1.0);
  std::vector<double> rowRe(n * n);
  std::vector<double> rowIm(n * n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t k = 0; k < n; ++k) {
      double sr = 0;
      double si = 0;
      for (int32_t j = 0; j < n; ++j) {
        const double v = padded[(n - 1 - i) * n + j] * 256.0;
        sr += v * std::cos(2 * pi * j * k / n);
        si -= v * std::sin(2 * pi * j * k / n);
      }
      rowRe[i * n + k] = sr;
      rowIm[i * n + k] = si;
    }
  }
  std::vector<int64_t> m(n * n);
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t l = 0; l < n; ++l) {
      double sr = 0;
      double si = 0;
      for (int32_t i = 0; i < n; ++i) {
        const double c = std::cos(2 * pi * i * l / n);
        const double s = -std::sin(2 * pi * i * l / n);
        sr += rowRe[i * n + k] * c - rowIm[i * n + k] * s;
        si += rowRe[i * n + k] * s + rowIm[i * n + k] * c;
      }
      m[rowOf(l, n) * n + colOf(k, n)] = std::llround(256 * std::hypot(sr, si));
    }
  }
  return normalisedMean(n, m, n == 64 ? inDisc64 : inRing32);
}

// Ridges of the given period and direction plus noise, 8-bit.
Pixels ridges(int32_t w, int32_t h, double period, double angle, int32_t noise, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> jitter(-noise, noise);
  const double pi = std::acos(-1.0);
  Pixels p(w * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double phase = 2 * pi * (x * std::cos(angle) + y * std::sin(angle)) / period;
      const int32_t v = static_cast<int32_t>(std::lround(128 + 90 * std::sin(phase))) + jitter(rng);
      p[y * w + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  return p;
}

Pixels randomPixels(int32_t w, int32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(0, 255);
  Pixels p(w * h);
  for (auto& v : p) v = static_cast<uint8_t>(d(rng));
  return p;
}

// Copies the top-left rows × cols of a (stride-wide) image into an n × n
// zero image.
Pixels padTo(int32_t n, const Pixels& src, int32_t stride, int32_t rows, int32_t cols) {
  Pixels p(n * n, 0);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) p[y * n + x] = src[y * stride + x];
  }
  return p;
}

Sums128 run128(Pixels& pixels, int32_t width, int32_t height) {
  AlgImage img = viewOf(pixels, width, height);
  Sums128 s{0xDEADBEEF, 0xDEADBEEF};
  spectrum128(&img, width, height, &s.ring, &s.axis);
  return s;
}

int32_t runMeasure(int32_t n, Pixels& pixels, int32_t width, int32_t height, bool* measured = nullptr) {
  AlgImage img = viewOf(pixels, width, height);
  int32_t measure = -12345;
  const bool ok = n == 64 ? spectrum64(&img, width, height, &measure) : spectrum32(&img, width, height, &measure);
  if (measured != nullptr) *measured = ok;
  return measure;
}

class SpectralMeasuresTest : public HeapCheckedTest {};

TEST_F(SpectralMeasuresTest, RegionsHoldTheStatedNumberOfPoints) {
  int32_t ring128 = 0;
  int32_t axis128 = 0;
  for (int32_t r = 0; r < 128; ++r) {
    for (int32_t c = 0; c < 128; ++c) {
      ring128 += inRing128(r, c);
      axis128 += inAxis128(r, c);
    }
  }
  EXPECT_EQ(ring128, 196);
  EXPECT_EQ(axis128, 480);
  EXPECT_TRUE(inRing128(63, 64)) << "the zero-frequency term is inside the ring";
  int32_t disc = 0;
  for (int32_t r = 0; r < 64; ++r) {
    for (int32_t c = 0; c < 64; ++c) disc += inDisc64(r, c);
  }
  EXPECT_EQ(disc, 556);
  int32_t ring = 0;
  int32_t minD2 = 1000;
  int32_t maxD2 = 0;
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      if (!inRing32(r, c)) continue;
      ++ring;
      const int32_t d2 = (r - 15) * (r - 15) + (c - 16) * (c - 16);
      minD2 = std::min(minD2, d2);
      maxD2 = std::max(maxD2, d2);
    }
  }
  EXPECT_EQ(ring, 148);
  EXPECT_EQ(minD2, 10);
  EXPECT_EQ(maxD2, 61);
}

TEST_F(SpectralMeasuresTest, AllZeroImagesMeasureZero) {
  Pixels zeros(128 * 128, 0);
  const Sums128 s = run128(zeros, 128, 128);
  EXPECT_EQ(s.ring, 0u);
  EXPECT_EQ(s.axis, 0u);
  EXPECT_EQ(runMeasure(64, zeros, 64, 64), 0);
  EXPECT_EQ(runMeasure(32, zeros, 32, 32), 0);
}

// Worked 128-point images. A constant v has only the zero-frequency term,
// 128·128·256·v, at row 63, column 64 (inside the ring, outside the axes);
// its magnitude is isqrt32(low 32 bits of (2^22 v)² >> 16) >> 8, so the
// truncation to 32 bits folds v = 255 back onto v = 1. Alternating rows or
// columns add the Nyquist term of the same size on an axis (row 127 or
// column 0).
TEST_F(SpectralMeasuresTest, WorkedImagesOf128Points) {
  struct Case {
    const char* name;
    uint8_t (*pixel)(int32_t x, int32_t y);
    uint32_t ring;
    uint32_t axis;
  };
  const Case cases[] = {
      {"constant 1", [](int32_t, int32_t) -> uint8_t { return 1; }, 64, 0},
      {"constant 2", [](int32_t, int32_t) -> uint8_t { return 2; }, 128, 0},
      {"constant 3", [](int32_t, int32_t) -> uint8_t { return 3; }, 192, 0},
      {"constant 255 wraps before the root", [](int32_t, int32_t) -> uint8_t { return 255; }, 64, 0},
      {"alternating rows", [](int32_t, int32_t y) -> uint8_t { return y % 2 == 0 ? 0 : 2; }, 64, 64},
      {"alternating columns", [](int32_t x, int32_t) -> uint8_t { return x % 2 == 0 ? 0 : 2; }, 64, 64},
  };
  for (const Case& c : cases) {
    Pixels p(128 * 128);
    for (int32_t y = 0; y < 128; ++y) {
      for (int32_t x = 0; x < 128; ++x) p[y * 128 + x] = c.pixel(x, y);
    }
    const Sums128 s = run128(p, 128, 128);
    EXPECT_EQ(s.ring, c.ring) << c.name;
    EXPECT_EQ(s.axis, c.axis) << c.name;
  }
}

TEST_F(SpectralMeasuresTest, Spectrum128MatchesTheModelBitForBit) {
  struct Case {
    int32_t width;
    int32_t height;
    Pixels pixels;
  };
  const Case cases[] = {
      {128, 128, randomPixels(128, 128, 1)},
      {128, 128, ridges(128, 128, 9.0, 0.4, 20, 2)},
      {80, 80, ridges(80, 80, 7.0, 2.1, 10, 3)},
      {80, 80, randomPixels(80, 80, 4)},
      {33, 97, randomPixels(33, 97, 5)},
  };
  for (const Case& c : cases) {
    Pixels pixels = c.pixels;
    const Sums128 expected = model128(padTo(128, pixels, c.width, c.height, c.width));
    const Sums128 s = run128(pixels, c.width, c.height);
    EXPECT_EQ(s.ring, expected.ring) << c.width << " × " << c.height;
    EXPECT_EQ(s.axis, expected.axis) << c.width << " × " << c.height;
  }
}

TEST_F(SpectralMeasuresTest, Spectrum128PadsClipsAndCopiesNothingForZeroSize) {
  Pixels small = ridges(80, 60, 6.0, 1.0, 5, 9);
  Pixels padded = padTo(128, small, 80, 60, 80);
  const Sums128 s = run128(small, 80, 60);
  const Sums128 p = run128(padded, 128, 128);
  EXPECT_EQ(s.ring, p.ring);
  EXPECT_EQ(s.axis, p.axis);

  Pixels wide = randomPixels(200, 150, 10);
  Pixels clipped = padTo(128, wide, 200, 128, 128);
  const Sums128 w = run128(wide, 200, 150);
  const Sums128 c = run128(clipped, 128, 128);
  EXPECT_EQ(w.ring, c.ring);
  EXPECT_EQ(w.axis, c.axis);

  Pixels any = randomPixels(16, 16, 11);
  const Sums128 none = run128(any, 0, 16);
  EXPECT_EQ(none.ring, 0u);
  EXPECT_EQ(none.axis, 0u);
}

TEST_F(SpectralMeasuresTest, DetectionMeasuresMatchTheModelBitForBit) {
  struct Case {
    int32_t n;
    int32_t width;  // row stride of the source
    Pixels pixels;
  };
  const Case cases[] = {
      {64, 64, ridges(64, 64, 8.0, 0.3, 15, 21)},
      {64, 64, randomPixels(64, 64, 22)},
      {64, 80, ridges(80, 70, 5.5, 1.9, 30, 23)},
      {32, 32, ridges(32, 32, 5.0, 0.8, 10, 24)},
      {32, 32, randomPixels(32, 32, 25)},
      {32, 40, ridges(40, 32, 4.0, 2.5, 40, 26)},
  };
  for (const Case& c : cases) {
    Pixels pixels = c.pixels;
    const int32_t expected = modelMeasure(c.n, padTo(c.n, pixels, c.width, c.n, c.n));
    EXPECT_EQ(runMeasure(c.n, pixels, c.width, 1), expected) << c.n << " stride " << c.width;
  }
}

// Against an exact DFT the measures agree to within 1 % of their 0 .. 255000
// scale (the twiddle truncations move small bins by a fraction of the
// largest magnitude at most).
TEST_F(SpectralMeasuresTest, DetectionMeasuresAgreeWithADoublePrecisionDft) {
  struct Case {
    int32_t n;
    Pixels pixels;
  };
  const Case cases[] = {
      {64, ridges(64, 64, 8.0, 0.3, 15, 31)},  {64, ridges(64, 64, 11.0, 2.0, 0, 32)},
      {64, randomPixels(64, 64, 33)},          {32, ridges(32, 32, 5.0, 0.8, 10, 34)},
      {32, ridges(32, 32, 4.0, 2.4, 0, 35)},   {32, randomPixels(32, 32, 36)},
  };
  for (const Case& c : cases) {
    Pixels pixels = c.pixels;
    const int32_t exact = doubleMeasure(c.n, pixels);
    const int32_t measure = runMeasure(c.n, pixels, c.n, c.n);
    EXPECT_NEAR(measure, exact, 2550) << c.n;
    EXPECT_GT(measure, 0) << c.n;
  }
}

// A constant image has only the zero-frequency term, which the disc and the
// ring leave out: every counted magnitude is the minimum.
TEST_F(SpectralMeasuresTest, ConstantImagesMeasureZero) {
  for (const int32_t n : {64, 32}) {
    for (const uint8_t v : {1, 128, 255}) {
      Pixels p(n * n, v);
      EXPECT_EQ(runMeasure(n, p, n, n), 0) << n << " value " << int32_t{v};
    }
  }
}

TEST_F(SpectralMeasuresTest, MeasureWrappersUseTheImageWidth) {
  Pixels p64 = ridges(96, 64, 7.0, 0.9, 10, 41);
  AlgImage img64 = viewOf(p64, 96, 64);
  int32_t wrapped = -1;
  spectrum64Measure(&img64, &wrapped);
  EXPECT_EQ(wrapped, runMeasure(64, p64, 96, 64));

  Pixels p32 = ridges(32, 32, 5.0, 0.5, 10, 42);
  AlgImage img32 = viewOf(p32, 32, 32);
  spectrum32Measure(&img32, &wrapped);
  EXPECT_EQ(wrapped, runMeasure(32, p32, 32, 32));
}

// The wrappers pass the low byte of the size: an image 256 + N pixels wide
// is read with rows N bytes apart, that is as its first N × N bytes.
TEST_F(SpectralMeasuresTest, MeasureWrappersTakeTheLowByteOfTheSize) {
  for (const int32_t n : {64, 32}) {
    Pixels wide = ridges(256 + n, n, 6.0, 0.7, 30, 43);
    AlgImage img = viewOf(wide, 256 + n, n);
    int32_t measure = -1;
    if (n == 64) {
      spectrum64Measure(&img, &measure);
    } else {
      spectrum32Measure(&img, &measure);
    }
    EXPECT_EQ(measure, runMeasure(n, wide, n, n)) << n;
    EXPECT_NE(measure, runMeasure(n, wide, 256 + n, n)) << n;
  }
}

// Every allocation of a run fails once in turn (a sample of them for the
// 128-point spectrum, which makes about two thousand): the outputs are then
// 0, the measures say they could not measure, and nothing leaks.
TEST_F(SpectralMeasuresTest, FailedAllocationsGiveZeroAndLeakNothing) {
  Pixels p128 = ridges(128, 128, 9.0, 0.4, 20, 51);
  Pixels p64 = ridges(64, 64, 8.0, 0.3, 15, 52);
  Pixels p32 = ridges(32, 32, 5.0, 0.8, 10, 53);
  struct Case {
    const char* name;
    std::function<bool()> runIsZero;
  };
  const Case cases[] = {
      {"128", [&] { const Sums128 s = run128(p128, 128, 128); return s.ring == 0 && s.axis == 0; }},
      {"64", [&] { bool ok = true; return runMeasure(64, p64, 64, 64, &ok) == 0 && !ok; }},
      {"32", [&] { bool ok = true; return runMeasure(32, p32, 32, 32, &ok) == 0 && !ok; }},
  };
  for (const Case& c : cases) {
    test_allocator::reset();
    ASSERT_FALSE(c.runIsZero()) << c.name;
    const int64_t allocations = test_allocator::stats().allocations;
    const int64_t blocksBefore = test_allocator::stats().liveBlocks;
    for (int64_t k = 1; k <= allocations; k += (k < 40 ? 1 : 37)) {
      test_allocator::failAllocation(k);
      EXPECT_TRUE(c.runIsZero()) << c.name << " allocation " << k;
      EXPECT_EQ(test_allocator::stats().liveBlocks, blocksBefore) << c.name << " allocation " << k;
    }
    test_allocator::failAllocation(allocations);
    EXPECT_TRUE(c.runIsZero()) << c.name << " last allocation";
    test_allocator::failAllocation(0);
  }
}

}  // namespace
