// orientationEnergy by hand (bin boundaries, normalisation, the wrapping
// products) and orientationCoherence against a literal model.
#include "quality/orientation_coherence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/fixed_point.h"
#include "testing/heap_checked_test.h"
#include "features/pyramid.h"
#include "frame_geometry.h"
#include "quality/tests/quality_test_support.h"
#include "features/smooth_image.h"
#include "testing/test_allocator.h"

namespace {

using quality_test::OwnedImage;

class OrientationCoherenceTest : public HeapCheckedTest {};

// One pixel of (angle, magnitude) in a 1 × 1 block.
std::vector<int32_t> histogramOf(int32_t angle, int32_t magnitude) {
  OwnedImage angles(1, 1, std::vector<int32_t>{angle});
  OwnedImage magnitudes(1, 1, std::vector<int32_t>{magnitude});
  OwnedImage histogram(kOrientationBins, 1, 4);
  orientationEnergy(histogram.get(), angles.get(), magnitudes.get(), 0, 0, 1, 1);
  const int32_t* h = histogram.pixels<int32_t>();
  return std::vector<int32_t>(h, h + kOrientationBins);
}

TEST_F(OrientationCoherenceTest, EnergyHistogramByHand) {
  struct Case {
    const char* what;
    int32_t angle, magnitude;
    std::vector<int32_t> bins;
  };
  const Case cases[] = {
      // One bin of 3: n = isqrt(9) = 3, 3·65536 / 4.
      {"inside bin 0", 0, 3, {49152, 0, 0, 0, 0, 0, 0, 0, 0}},
      // 25736 / 9 = 2859 closes bin 0 and opens bin 1: both hold 3,
      // n = isqrt(18) = 4, 196608 / 5.
      {"on the 0/1 boundary", 2859, 3, {39321, 39321, 0, 0, 0, 0, 0, 0, 0}},
      {"just past it", 2860, 3, {0, 49152, 0, 0, 0, 0, 0, 0, 0}},
      // 8 · 25736 / 9 = 22876 closes bin 7.
      {"on the 7/8 boundary", 22876, 3, {0, 0, 0, 0, 0, 0, 0, 39321, 39321}},
      {"top of bin 8", 25735, 3, {0, 0, 0, 0, 0, 0, 0, 0, 49152}},
      // 40000 · 65536 wraps in 32 bits to −1673527296; / 40001.
      {"wrapping product", 0, 40000, {-41837, 0, 0, 0, 0, 0, 0, 0, 0}},
      // 70000² wraps the unsigned sum to 605032704, n = 24597; the product
      // wraps to 292552704; / 24598.
      {"wrapping sum of squares", 0, 70000, {11893, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(histogramOf(c.angle, c.magnitude), c.bins);
  }
}

TEST_F(OrientationCoherenceTest, EveryInteriorBoundaryLiesInTwoBins) {
  for (int32_t b = 1; b <= 8; ++b) {
    const auto bins = histogramOf((b * kTwoPiQ12) / 9, 3);
    for (int32_t i = 0; i < kOrientationBins; ++i) EXPECT_EQ(bins[static_cast<size_t>(i)] != 0, i == b - 1 || i == b) << b;
  }
}

// The coherence as the definition reads, with the library's smoothing and
// CORDIC primitives (tested on their own).
int32_t modelCoherence(const std::vector<uint8_t>& image, int32_t* wrapped) {
  constexpr int32_t n = kFrameWidth;
  OwnedImage source(n, n, image);
  OwnedImage q8(n, n, 2);
  OwnedImage smoothed(n, n, 1);
  u8ToQ8(source.get(), q8.get());
  smoothImageFixed(q8.get(), q8.get());
  q8ToU8(q8.get(), smoothed.get());
  auto s = [&](int32_t x, int32_t y) { return static_cast<int32_t>(smoothed.pixels<uint8_t>()[y * n + x]); };
  std::vector<int32_t> angle(n * n), magnitude(n * n);
  *wrapped = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      int32_t gx = x == 0 ? s(1, y) - s(0, y) : x == n - 1 ? s(n - 1, y) - s(n - 2, y) : s(x + 1, y) - s(x - 1, y);
      int32_t gy = y == 0 ? s(x, 0) - s(x, 1) : y == n - 1 ? s(x, n - 2) - s(x, n - 1) : s(x, y - 1) - s(x, y + 1);
      const uint32_t root = isqrt32(static_cast<uint32_t>(gx * gx + gy * gy));
      *wrapped += root >= 256;
      magnitude[static_cast<size_t>(y * n + x)] = static_cast<int32_t>(root & 255);
      int32_t a = atan2Q12(&gy, &gx);
      angle[static_cast<size_t>(y * n + x)] = a < 0 ? a + 25736 : a;
    }
  }
  int64_t acc = 0;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      std::vector<int64_t> bins(9, 0);
      for (int32_t b = 0; b < 9; ++b) {
        for (int32_t y = r * 20; y < r * 20 + 20; ++y)
          for (int32_t x = c * 20; x < c * 20 + 20; ++x) {
            const int32_t a = angle[static_cast<size_t>(y * n + x)];
            if (a >= b * 25736 / 9 && a <= (b + 1) * 25736 / 9) bins[static_cast<size_t>(b)] += magnitude[static_cast<size_t>(y * n + x)];
          }
      }
      uint32_t sum = 0;
      for (int64_t v : bins) sum += static_cast<uint32_t>(v * v);
      const int64_t d = isqrt32(sum) + 1;
      for (auto& v : bins) v = static_cast<int32_t>(static_cast<uint32_t>(v) * 65536u) / d;
      std::sort(bins.rbegin(), bins.rend());
      for (int32_t i = 0; i < 3; ++i) acc += (bins[static_cast<size_t>(i)] * bins[static_cast<size_t>(i)]) >> 16;
    }
  }
  return static_cast<int32_t>(acc >> 4);
}

TEST_F(OrientationCoherenceTest, MatchesTheLiteralModel) {
  std::vector<uint8_t> diagonalStep(80 * 80);
  std::vector<uint8_t> ridges(80 * 80);
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      // Steep 0/255 steps along the diagonal: roots of 256 and more.
      diagonalStep[static_cast<size_t>(y * 80 + x)] = ((x + y) / 8) % 2 ? 255 : 0;
      ridges[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>(128 + ((x * 3 + y) % 9 - 4) * 25);
    }
  }
  const std::vector<uint8_t> images[] = {quality_test::seededBytes(80 * 80, 21), diagonalStep, ridges};
  for (const auto& pixels : images) {
    OwnedImage image(80, 80, pixels);
    int32_t coherence = -1;
    ASSERT_TRUE(orientationCoherence(image.get(), &coherence));
    int32_t wrapped = 0;
    EXPECT_EQ(coherence, modelCoherence(pixels, &wrapped));
    // After the kernel-7 smoothing an 8-bit image's central differences stay
    // below about 230, so no root reaches 256 here; the wrap is checked on
    // the gradient stage directly.
    EXPECT_EQ(wrapped, 0);
  }
}

TEST_F(OrientationCoherenceTest, GradientStageKeepsTheLowByteAndTheUnscaledDifferences) {
  // Centre pixel of 3 × 3 smoothed images with chosen neighbours: left l,
  // right r, up u, down d; gx = r − l, gy = u − d.
  struct Case {
    const char* what;
    int32_t l, r, u, d;
    int32_t magnitude, angle;
  };
  const Case cases[] = {
      // 200² + 160² = 65600: root 256, low byte 0.
      {"root 256 wraps to 0", 0, 200, 160, 0, 0, -1},
      {"root 255 stays", 0, 255, 0, 0, 255, 0},
      // (4, 3): the CORDIC on unscaled values gives 3341, not the 2635 of
      // the scaled vector.
      {"unscaled differences", 0, 4, 3, 0, 5, 3341},
      // Pointing down: −π/2 moved up by 2π.
      {"negative angle shifted", 0, 0, 0, 9, 9, 25736 - 6434},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> s(9, 0);
    s[3] = static_cast<uint8_t>(c.l);
    s[5] = static_cast<uint8_t>(c.r);
    s[1] = static_cast<uint8_t>(c.u);
    s[7] = static_cast<uint8_t>(c.d);
    OwnedImage smoothed(3, 3, s), angles(3, 3, 4), magnitudes(3, 3, 4);
    coherenceGradients(smoothed.get(), angles.get(), magnitudes.get());
    EXPECT_EQ(magnitudes.pixels<int32_t>()[4], c.magnitude);
    if (c.angle >= 0) {
      EXPECT_EQ(angles.pixels<int32_t>()[4], c.angle);
    }
  }
}

TEST_F(OrientationCoherenceTest, StraightRidgesAreCoherentAndUniformImagesAreNot) {
  std::vector<uint8_t> ridges(80 * 80);
  for (int32_t i = 0; i < 80 * 80; ++i) ridges[static_cast<size_t>(i)] = (i % 80 / 4) % 2 ? 200 : 60;
  OwnedImage straight(80, 80, ridges);
  OwnedImage noise(80, 80, quality_test::seededBytes(80 * 80, 22));
  OwnedImage flat(80, 80, std::vector<uint8_t>(80 * 80, 128));
  int32_t straightC = 0, noiseC = 0, flatC = -1;
  ASSERT_TRUE(orientationCoherence(straight.get(), &straightC));
  ASSERT_TRUE(orientationCoherence(noise.get(), &noiseC));
  ASSERT_TRUE(orientationCoherence(flat.get(), &flatC));
  EXPECT_GT(straightC, 60000);
  EXPECT_LT(noiseC, straightC * 3 / 4);
  EXPECT_EQ(flatC, 0);
}

TEST_F(OrientationCoherenceTest, EveryFailedAllocationGivesZeroAndLeaksNothing) {
  OwnedImage image(80, 80, quality_test::seededBytes(80 * 80, 23));
  for (int64_t k = 1;; ++k) {
    test_allocator::reset();
    test_allocator::failAllocation(k);
    int32_t coherence = -1;
    const bool ok = orientationCoherence(image.get(), &coherence);
    if (test_allocator::stats().allocations < k) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(coherence, 0) << k;
  }
}

}  // namespace
