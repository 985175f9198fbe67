// Reduction of the 128-value histogram to the 192 descriptor bits.
#include "core/alg_memory.h"
#include "features/descriptor.h"
#include "core/fixed_point.h"

namespace {

// 0.2 in Q16: the clamp level relative to the norm.
constexpr uint64_t kClampShareQ16 = 13107;
// With 128 sorted values, index 64 is the upper of the two middle ones, so at most 63 elements can
// be greater than it.
constexpr int32_t kMedianIndex = 64;

}  // namespace

uint32_t vectorNorm(const uint32_t vector[kDescriptorValues]) {
  uint64_t sum = 0;
  for (int32_t i = 0; i < kDescriptorValues; ++i) sum += uint64_t{vector[i]} * vector[i];
  return isqrt64(sum);
}

void hadamardBits(FtrPoint* point, const uint32_t vector[kDescriptorValues], const int32_t* hadamard) {
  alg_memset(point->descriptor, 0, sizeof(point->descriptor));
  // Starts at row 1 because row 0 of the matrix is all ones: its projection is the plain sum,
  // positive for any histogram that is not empty, and would tell nothing.
  for (int32_t k = 1; k < kHadamardSide; ++k) {
    const int32_t* row = hadamard + k * kHadamardSide;
    int32_t projection = 0;
    // The values are square roots of 32-bit numbers, at most 65535, so the sum stays within ±128 ×
    // 65535 = 8388480 and cannot overflow.
    for (int32_t j = 0; j < kDescriptorValues; ++j) projection += row[j] * static_cast<int32_t>(vector[j]);
    if (projection > 0) point->descriptor[k >> 5] |= uint32_t{1} << (k & 31);
  }
}

void medianBits(FtrPoint* point, const uint32_t vector[kDescriptorValues]) {
  uint32_t sorted[kDescriptorValues];
  for (int32_t i = 0; i < kDescriptorValues; ++i) sorted[i] = vector[i];
  quickSortWords(sorted, kDescriptorValues);
  const uint32_t median = sorted[kMedianIndex];
  for (int32_t i = 0; i < kDescriptorValues / 2; ++i) {
    // The comparison is strict, so elements equal to the median leave their bit clear; a vector of
    // equal values sets none.
    if (vector[2 * i + 1] > median) point->descriptor[kProjectionWords + (i >> 5)] |= uint32_t{1} << (i & 31);
  }
}

void binarizeDescriptor(FtrPoint* point, const int32_t* hadamard, const uint32_t vector[kDescriptorValues]) {
  uint32_t compressed[kDescriptorValues];
  // The product needs 64 bits. A norm of 1000 gives 1000 × 13107 >> 16 = 199.
  const auto limit = static_cast<uint32_t>((uint64_t{vectorNorm(vector)} * kClampShareQ16) >> 16);
  for (int32_t i = 0; i < kDescriptorValues; ++i) {
    compressed[i] = isqrt32(vector[i] > limit ? limit : vector[i]);
  }
  // hadamardBits must run first: it clears the whole descriptor, including the words medianBits
  // fills.
  hadamardBits(point, compressed, hadamard);
  medianBits(point, compressed);
}

void buildHadamard(int32_t* matrix) {
  matrix[0] = 1;
  matrix[1] = 1;
  matrix[kHadamardSide] = 1;
  matrix[kHadamardSide + 1] = -1;
  // Each pass doubles the finished n × n block in the corner by copying it to the right and below,
  // and negated to the diagonal. From entry (1, 1) = −1, the pass n = 2 sets (3, 1) and (1, 3) to
  // −1 and (3, 3) to 1.
  for (int32_t n = 2; n < kHadamardSide; n *= 2) {
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        const int32_t value = matrix[i * kHadamardSide + j];
        matrix[(i + n) * kHadamardSide + j] = value;
        matrix[i * kHadamardSide + j + n] = value;
        matrix[(i + n) * kHadamardSide + j + n] = -value;
      }
    }
  }
}
