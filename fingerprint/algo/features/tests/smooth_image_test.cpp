// smoothImage against a direct two-pass reference with reflect-101 borders,
// for every kernel and awkward sizes, in place and out of place.
#include <cstdint>
#include <random>
#include <vector>

#include "testing/heap_checked_test.h"
#include "features/smooth_image.h"

namespace {

// Mirrors an index around the edge samples until it lands inside: for length 8, −25 goes to 25,
// −11, 11 and then 3. Length 1 needs its own exit, because the loop would flip between p and −p
// forever.
int32_t reflect101(int32_t p, int32_t len) {
  if (len == 1) return 0;
  while (p < 0 || p >= len) p = p < 0 ? -p : 2 * len - 2 - p;
  return p;
}

std::vector<uint16_t> referenceSmooth(const std::vector<uint16_t>& s, int32_t width, int32_t height,
                                      int32_t kernel) {
  // A table row starts with its tap count and the taps follow from index 1. All counts are odd, so
  // n / 2 is the centre tap.
  const int32_t n = kSmoothingKernelsQ16[kernel][0];
  const int32_t c = n / 2;
  const int32_t* k = &kSmoothingKernelsQ16[kernel][1];
  std::vector<uint64_t> h(s.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint64_t sum = 0;
      for (int32_t j = 0; j < n; ++j) sum += uint64_t(k[j]) * s[y * width + reflect101(x + j - c, width)];
      // The horizontal pass is truncated before the vertical one reads it. Keeping the fraction or
      // swapping the passes could change the last digit, and the tests compare exactly.
      h[y * width + x] = sum / 65536;
    }
  }
  std::vector<uint16_t> d(s.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint64_t sum = 0;
      for (int32_t i = 0; i < n; ++i) sum += uint64_t(k[i]) * h[reflect101(y + i - c, height) * width + x];
      d[y * width + x] = static_cast<uint16_t>(sum / 65536);
    }
  }
  return d;
}

// A 16-bit AlgImage over a vector (data owned by the vector).
AlgImage viewOf(std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
  AlgImage img;
  initImageHeader(&img, width, height, 2);
  // The view only borrows the vector's storage: the vector must not be resized or destroyed while
  // the view is in use, and the view must not go to releaseImage.
  img.data = pixels.data();
  return img;
}

class SmoothImageTest : public HeapCheckedTest {};

TEST_F(SmoothImageTest, KernelTableHasTheStatedLengthsAndSums) {
  const int32_t lengths[kSmoothingKernelCount] = {7, 9, 11, 13, 17, 21, 3, 5, 15, 5, 3};
  // No sum exceeds 65536, the Q16 value of 1, so a smoothed constant can darken but never overflow
  // 16 bits.
  const int32_t sums[kSmoothingKernelCount] = {65533, 65533, 65533, 65528, 65531, 65525,
                                               65535, 65536, 65535, 65536, 65536};
  for (int32_t k = 0; k < kSmoothingKernelCount; ++k) {
    ASSERT_EQ(kSmoothingKernelsQ16[k][0], lengths[k]) << k;
    int32_t sum = 0;
    for (int32_t i = 1; i <= lengths[k]; ++i) {
      sum += kSmoothingKernelsQ16[k][i];
      EXPECT_EQ(kSmoothingKernelsQ16[k][i], kSmoothingKernelsQ16[k][lengths[k] + 1 - i]) << k;  // symmetric
    }
    EXPECT_EQ(sum, sums[k]) << k;
  }
}

TEST_F(SmoothImageTest, MatchesTheDirectReferenceForEveryKernelAndSize) {
  // Includes single rows and columns and sides shorter than the kernels. With 21 taps on a side of
  // 2, the border index has to be mirrored many times.
  const int32_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {8, 8}, {13, 7}, {3, 31}, {40, 40}, {80, 80}};
  // The fixed seed repeats the same images on each run, so a failure can be reproduced.
  std::mt19937 random(1);
  std::uniform_int_distribution<int32_t> sample(0, 65535);
  for (int32_t k = 0; k < kSmoothingKernelCount; ++k) {
    for (const auto& size : sizes) {
      const int32_t width = size[0], height = size[1];
      std::vector<uint16_t> src(static_cast<size_t>(width * height));
      for (auto& v : src) v = static_cast<uint16_t>(sample(random));
      const std::vector<uint16_t> expected = referenceSmooth(src, width, height, k);

      // The fill value exposes any pixel that smoothImage leaves unwritten.
      std::vector<uint16_t> out(src.size(), 0xDEAD);
      AlgImage srcImg = viewOf(src, width, height);
      // The header starts as 1 × 1 although the buffer is full size, so the checks below prove
      // that the size and step are taken from the source.
      AlgImage dstImg = viewOf(out, 1, 1);
      smoothImage(&srcImg, &dstImg, makePoint(-1, -1), k);
      EXPECT_EQ(out, expected) << "kernel " << k << " " << width << "x" << height;
      EXPECT_EQ(dstImg.width, width);
      EXPECT_EQ(dstImg.height, height);
      EXPECT_EQ(dstImg.step, 2 * width);

      // Must come last, since it overwrites the source; the expected result was computed from the
      // original samples.
      smoothImage(&srcImg, &srcImg, makePoint(-1, -1), k);
      EXPECT_EQ(src, expected) << "in place, kernel " << k << " " << width << "x" << height;
    }
  }
}

TEST_F(SmoothImageTest, ConstantImagesDarkenByTheKernelSum) {
  // Pairs of kernel and expected value. Kernel 7 sums to 65536 and keeps 1000. The others fall
  // slightly short and lose one unit per pass to truncation: for kernel 0, 1000 becomes 999 and
  // then 998.
  const int32_t cases[][2] = {{7, 1000}, {0, 998}, {5, 998}, {6, 998}};
  for (const auto& c : cases) {
    std::vector<uint16_t> pixels(20 * 20, 1000);
    AlgImage img = viewOf(pixels, 20, 20);
    smoothImage(&img, &img, makePoint(-1, -1), c[0]);
    for (const uint16_t v : pixels) ASSERT_EQ(v, c[1]) << "kernel " << c[0];
  }
}

TEST_F(SmoothImageTest, SinglePixelGivesTheTruncatedOuterProduct) {
  std::vector<uint16_t> pixels(11 * 11, 0);
  pixels[5 * 11 + 5] = 65535;
  AlgImage img = viewOf(pixels, 11, 11);
  smoothImageFixed(&img, &img);
  // The centre tap is applied twice: 65535 × 26386 / 65536 gives 26385, and 26385 × 26386 / 65536
  // gives 10623.
  EXPECT_EQ(pixels[5 * 11 + 5], 10623);
  // Row 4, column 5: floor(floor(65535 × 26386 / 65536) × 16004 / 65536).
  EXPECT_EQ(pixels[4 * 11 + 5], (65535u * 26386 / 65536) * 16004 / 65536);
  // Three rows from the bright pixel nothing may arrive; a longer kernel with a noticeable weight
  // there would leave a value.
  EXPECT_EQ(pixels[2 * 11 + 5], 0);
}

TEST_F(SmoothImageTest, BordersMirrorWithoutRepeatingTheEdge) {
  // A ramp along x: reflect-101 mirrors column −1 to column 1, so a box of 3
  // at column 0 averages (1, 0, 1) × 3000, not (0, 0, 1).
  std::vector<uint16_t> pixels(4 * 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) pixels[y * 4 + x] = static_cast<uint16_t>(3000 * x);
  AlgImage img = viewOf(pixels, 4, 3);
  boxBlur3(&img, &img);
  // Each tap is 21845, and 21845 × 6000 >> 16 gives 1999. The rows are identical, so the vertical
  // pass applies the full sum 65535 and yields 1998.
  const uint32_t h0 = (21845u * 3000 * 2) >> 16;
  EXPECT_EQ(pixels[0], (h0 * 65535u) >> 16);
  EXPECT_EQ(borderInterpolate(-1, 10), 1);
  EXPECT_EQ(borderInterpolate(-2, 10), 2);
  EXPECT_EQ(borderInterpolate(10, 10), 8);
  EXPECT_EQ(borderInterpolate(11, 10), 7);
  EXPECT_EQ(borderInterpolate(-25, 8), 3);  // mirrored repeatedly
  EXPECT_EQ(borderInterpolate(5, 1), 0);
}

TEST_F(SmoothImageTest, WorkingMemoryIsSmallAndReleasedAndFailureLeavesTheImage) {
  std::vector<uint16_t> pixels(80 * 80, 4321);
  pixels[100] = 9;
  AlgImage img = viewOf(pixels, 80, 80);
  // Kernel 5 has 21 taps, the longest in the table.
  smoothImage(&img, &img, makePoint(-1, -1), 5);
  // The image itself takes 12800 bytes, so this limit rules out a full-size working copy.
  EXPECT_LT(test_allocator::stats().peakBytes, 8 * 1024);
  // Taken after the successful run above, which has already changed the pixels.
  const std::vector<uint16_t> before = pixels;
  for (int k = 1; k <= 4; ++k) {
    test_allocator::failAllocation(k);
    smoothImage(&img, &img, makePoint(-1, -1), 5);
    EXPECT_EQ(pixels, before) << k;
  }
}

}  // namespace
