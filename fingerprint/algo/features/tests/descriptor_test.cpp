// Descriptor building blocks: the Hadamard matrix, gradient saturation,
// trilinear accumulation and the 192-bit binarisation.
#include <bit>
#include <cstdint>
#include <vector>

#include "core/alg_memory.h"
#include "features/descriptor.h"
#include "testing/heap_checked_test.h"

namespace {

// Checks the descriptor steps one at a time on small hand-made inputs, then runs describeKeypoints
// over a flat image. The fixture rebuilds the sign matrix for each test and keeps it in hadamard_,
// which the binarisation tests use as input and, for single elements, also as the source of the
// expected bits. The first test pins that matrix to a bit-parity formula, so when it fails,
// failures in the binarisation tests say little by themselves.
class DescriptorTest : public HeapCheckedTest {
 protected:
  void SetUp() override {
    HeapCheckedTest::SetUp();
    // buildHadamard gets a bare pointer without a length, so the vector must already hold the
    // whole side × side matrix.
    hadamard_.resize(kHadamardSide * kHadamardSide);
    buildHadamard(hadamard_.data());
  }
  std::vector<int32_t> hadamard_;
};

// Bit n sits in word n / 32 at position n % 32: bit 130 is bit 2 of word 4, the word where the
// median bits begin.
bool bitSet(const FtrPoint& p, int32_t bit) { return (p.descriptor[bit >> 5] >> (bit & 31)) & 1; }

TEST_F(DescriptorTest, HadamardRowsAreOrthogonalSignPatterns) {
  for (int i = 0; i < kHadamardSide; ++i) {
    for (int j = 0; j < kHadamardSide; ++j) {
      // An entry is +1 when i and j share an even number of set bits: 1 & 2 = 0 gives +1, 3 & 1 =
      // 1 gives −1.
      const int32_t expected = std::popcount(static_cast<unsigned>(i & j)) % 2 == 0 ? 1 : -1;
      ASSERT_EQ(hadamard_[i * kHadamardSide + j], expected) << i << "," << j;
      int32_t dot = 0;
      for (int k = 0; k < kHadamardSide; ++k) dot += hadamard_[i * kHadamardSide + k] * hadamard_[j * kHadamardSide + k];
      ASSERT_EQ(dot, i == j ? 128 : 0) << i << "," << j;
    }
  }
}

TEST_F(DescriptorTest, GradientsSaturateAndCapTheMagnitude) {
  struct Case {
    int32_t difference;
    int32_t magnitude;
  };
  // Central difference along x (the y difference is 0).
  const Case cases[] = {{100, 100}, {-100, 100}, {262143, 262143}, {262144, 262143},
                        {524287, 262143}, {524288, 262143}, {-524288, 262143}, {-600000, 262143}};
  for (const Case& c : cases) {
    AlgImage* img = createImage(3, 3, 4);
    auto* v = static_cast<int32_t*>(img->data);
    for (int i = 0; i < 9; ++i) v[i] = 0;
    v[3] = 0;
    // Elements 3 and 5 are the left and right neighbours of the centre. Past 262143 (2^18 − 1) the
    // magnitude stays put, while the angle still tells the sign: 0 or π, which is 12868 in Q12.
    v[5] = c.difference;
    // No case expects these start values, so an output left unwritten fails the checks.
    int32_t magnitude = -1;
    int16_t angle = 99;
    const int16_t result = gradientAt(img, 1, 1, &magnitude, &angle);
    EXPECT_EQ(magnitude, c.magnitude) << c.difference;
    EXPECT_EQ(angle, result);
    EXPECT_EQ(angle, c.difference > 0 ? 0 : 12868) << c.difference;
    releaseImage(img);
  }
  AlgImage* img = createImage(3, 3, 4);
  auto* v = static_cast<int32_t*>(img->data);
  for (int i = 0; i < 9; ++i) v[i] = 0;
  v[7] = 700;  // below minus above
  int32_t magnitude;
  int16_t angle;
  // 6434 is π/2 in Q12: y grows downwards, so a larger value below the centre gives a positive
  // quarter turn.
  EXPECT_EQ(gradientAt(img, 1, 1, &magnitude, &angle), 6434);
  EXPECT_EQ(magnitude, 700);
  releaseImage(img);
}

TEST_F(DescriptorTest, TrilinearAccumulationSplitsAcrossCellsAndBins) {
  // Positions count 8192 per cell and orientations 4096 per bin, so 12288 is cell 1.5 and 2048 is
  // bin 0.5. The weight 2^20 splits evenly over 2 × 2 × 2 elements, 2^17 each, and is stored
  // scaled down by 64 as 2048.
  uint32_t vector[kDescriptorValues] = {};
  // Halfway between cells 1 and 2 in both directions and between bins 0 and 1.
  accumulateTrilinear(vector, 12288, 12288, 2048, 1u << 20);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      for (int bin = 0; bin < 8; ++bin) {
        const bool fed = (row == 1 || row == 2) && (col == 1 || col == 2) && bin <= 1;
        EXPECT_EQ(vector[row * 32 + col * 8 + bin], fed ? 2048u : 0u) << row << col << bin;
      }

  // Bin 7 spreads into bins 7 and 0; column −1 is dropped, only column 0 fed.
  uint32_t edge[kDescriptorValues] = {};
  // −8191 / 8192 lies just above −1, so column 0 gets 1/8192 of the weight. Starting from 2^30
  // that is still 2^17, which survives the split over two bins and the scaling.
  accumulateTrilinear(edge, -8191, 0, 7 * 4096 + 2048, 1u << 30);
  uint32_t total = 0;
  for (int i = 0; i < kDescriptorValues; ++i) {
    if (edge[i] != 0) {
      EXPECT_EQ(i / 32, 0) << i;       // row 0
      EXPECT_EQ((i / 8) % 4, 0) << i;  // column 0
      EXPECT_TRUE(i % 8 == 7 || i % 8 == 0) << i;
    }
    total += edge[i];
  }
  EXPECT_EQ(edge[7], edge[0]);
  EXPECT_GT(total, 0u);
}

TEST_F(DescriptorTest, FlatVectorGivesAnAllZeroDescriptor) {
  FtrPoint point;
  // All ones beforehand, so a word that is skipped or merely ORed into shows up.
  for (auto& w : point.descriptor) w = 0xFFFFFFFF;
  const uint32_t vector[kDescriptorValues] = {};
  binarizeDescriptor(&point, hadamard_.data(), vector);
  for (const uint32_t w : point.descriptor) EXPECT_EQ(w, 0u);
}

TEST_F(DescriptorTest, SingleElementSetsItsHadamardColumnAndMedianBit) {
  for (const int32_t j : {0, 1, 2, 5, 64, 127}) {
    // 6 is the smallest value that survives the clamp: (5 × 13107) >> 16 is 0.
    for (const uint32_t value : {6u, 1000u}) {
      uint32_t vector[kDescriptorValues] = {};
      vector[j] = value;
      FtrPoint point;
      binarizeDescriptor(&point, hadamard_.data(), vector);
      EXPECT_FALSE(bitSet(point, 0));
      // Projection k is the lone value times entry (k, j), so its bit follows the sign of that
      // entry. Row 0 is all +1 and yet bit 0 must stay clear, which is why the loop starts at 1.
      for (int k = 1; k < kHadamardSide; ++k) {
        ASSERT_EQ(bitSet(point, k), hadamard_[k * kHadamardSide + j] == 1) << j << " " << k;
      }
      // The other 127 elements are 0, so the median is 0 and the lone value exceeds it. Median
      // bits exist for odd elements only: j = 5 sets bit 130, an even j sets none.
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(bitSet(point, 128 + i), j == 2 * i + 1) << j << " " << i;
      }
    }
  }
}

TEST_F(DescriptorTest, ClampingAtAFifthOfTheNormEqualisesLargeElements) {
  // A lone element of 5 is clamped to 0 and sets nothing.
  uint32_t five[kDescriptorValues] = {};
  five[3] = 5;
  FtrPoint cleared;
  binarizeDescriptor(&cleared, hadamard_.data(), five);
  for (const uint32_t w : cleared.descriptor) EXPECT_EQ(w, 0u);

  // Elements 0 and 2 differ; projection 2 (+1 on element 0, −1 on 2) is
  // positive unless both are clamped to the same level.
  struct Case {
    uint32_t e0, e2;
    bool bit2;
  };
  // For 100 and 90 the norm is 134 and the limit (134 × 13107) >> 16 = 26; both are cut to 26,
  // projection 2 becomes 0 and its bit stays clear. For 100 and 1 the limit is 19, and 19 − 1 is
  // positive.
  const Case cases[] = {{100, 90, false}, {100, 1, true}, {100, 0, true}};
  for (const Case& c : cases) {
    uint32_t vector[kDescriptorValues] = {};
    vector[0] = c.e0;
    vector[2] = c.e2;
    FtrPoint point;
    binarizeDescriptor(&point, hadamard_.data(), vector);
    EXPECT_EQ(bitSet(point, 2), c.bit2) << c.e0 << " " << c.e2;
  }
  uint32_t vector[kDescriptorValues] = {};
  vector[0] = 3;
  vector[1] = 4;
  EXPECT_EQ(vectorNorm(vector), 5u);
}

TEST_F(DescriptorTest, MedianIsTheUpperMiddleValue) {
  uint32_t vector[kDescriptorValues];
  for (int i = 0; i < kDescriptorValues; ++i) vector[i] = static_cast<uint32_t>(i);  // median = 64
  FtrPoint point = {};
  medianBits(&point, vector);
  // The comparison is strict: i = 31 stands for element 63 and stays clear, i = 32 for element 65
  // and is the first one set.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bitSet(point, 128 + i), 2 * i + 1 > 64) << i;
}

TEST_F(DescriptorTest, FlatImageDescribesAsZeros) {
  AlgImage* image = createImage(40, 40, 4);
  auto* v = static_cast<int32_t*>(image->data);
  for (int i = 0; i < 1600; ++i) v[i] = 5000;
  AlgImage* done = createImage(40, 40, 1);
  AlgImage* magnitude = createImage(40, 40, 4);
  AlgImage* angle = createImage(40, 40, 2);
  alg_memset(done->data, 0, 1600);
  FtrPoint point = {};
  // A nonzero angle turns the sampling window; without gradients the result must be zero all the
  // same.
  point.angle = 1234;
  describeKeypoints(&point, image, 20, 20, 2 * 65536, done, angle, magnitude, hadamard_.data());
  for (const uint32_t w : point.descriptor) EXPECT_EQ(w, 0u);
  releaseImage(image);
  releaseImage(done);
  releaseImage(magnitude);
  releaseImage(angle);
}

}  // namespace
