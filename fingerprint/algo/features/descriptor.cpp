// The 4 × 4 × 8 gradient histogram of a keypoint's rotated window.
#include "features/descriptor.h"
#include "core/fixed_point.h"
#include "core/fixed_shift.h"
#include "core/q_format.h"
#include "features/window_weights.h"

namespace {

// |u| and |v| up to 2.5 cells (Q13) contribute.
constexpr int32_t kWindowLimitQ13 = 20479;
// Moves cell centres to c − 1.5 cells, c = 0 .. 3.
constexpr int32_t kCellOffsetQ13 = 12288;
// 2.5 × √2 in Q16: the window radius per unit of 3σ.
constexpr int64_t kRadiusPerThreeSigmaQ16 = 231702;
// 8 / 2π in Q16: Q12 radians to Q12 orientation bins.
constexpr int32_t kBinsPerRadianQ16 = 83443;

// One pixel step in the image expressed in the rotated cell grid; computeDescriptor and cellWeight
// share it so that positions and weights use the same scale.
struct RotatedStep {
  int64_t sine;    // SN, Q13 cells per pixel
  int64_t cosine;  // CS
};

// Gaussian of σ 2 cells in Q13; u² + v² = (CS² + SN²)(dx² + dy²) exactly,
// so the weight depends on (|dx|, |dy|) only.
uint32_t cellWeight(int32_t adx, int32_t ady, const void* context) {
  const auto* step = static_cast<const RotatedStep*>(context);
  const int64_t u = step->cosine * adx - step->sine * ady;
  const int64_t v = step->sine * adx + step->cosine * ady;
  // The sum of squares is Q26; shifted by 13 it reads as d² / 8 in Q16, the exponent for σ 2. At d
  // = 2 cells, u = 16384 gives 2^28 >> 13 = 32768, which is 0.5.
  return expNegQ16(static_cast<int32_t>(-((u * u + v * v) >> 13))) >> 3;
}

int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

void accumulateTrilinear(uint32_t vector[kDescriptorValues], int32_t u, int32_t v, int32_t orientation,
                         uint32_t m) {
  const int32_t o0 = (orientation >> 12) % 8;
  // Orientation is circular, so bin 7 shares with bin 0, unlike rows and columns, which do not
  // wrap.
  const int32_t o1 = (o0 + 1) % 8;
  const auto fo = static_cast<uint64_t>(orientation & 4095);
  // The second bin's part is computed and the first gets m − m1, so the split loses nothing to
  // rounding.
  const auto m1 = static_cast<uint32_t>((fo * m) >> 12);
  // Floor shift and mask must agree for negative positions: −100 gives cell −1 with fraction 8092,
  // so cell 0 still receives its 8092 / 8192 share.
  const int32_t r0 = shiftRightFloor(v, 13);
  const auto fr = static_cast<uint64_t>(v & 8191);
  const int32_t c0 = shiftRightFloor(u, 13);
  const auto fc = static_cast<uint64_t>(u & 8191);
  for (int32_t dr = 0; dr <= 1; ++dr) {
    const int32_t row = r0 + dr;
    // Shares that fall outside the grid are dropped, not moved to the border cell.
    if (row < 0 || row > 3) continue;
    const uint64_t rowWeight = dr == 0 ? kOneQ13 - fr : fr;
    for (int32_t dc = 0; dc <= 1; ++dc) {
      const int32_t column = c0 + dc;
      if (column < 0 || column > 3) continue;
      const uint64_t weight = rowWeight * (dc == 0 ? 8192 - fc : fc);  // Q26
      uint32_t* cell = vector + row * 32 + column * 8;
      // m is at most 262143 × 8192 from computeDescriptor, below 2^31, and the weight is at most
      // 2^26, so the product fits easily in 64 bits before the shift.
      cell[o0] += static_cast<uint32_t>((uint64_t{m - m1} * weight) >> 32);
      cell[o1] += static_cast<uint32_t>((uint64_t{m1} * weight) >> 32);
    }
  }
}

void computeDescriptor(const AlgImage* image, int32_t x, int32_t y, int32_t sigma, int32_t angle,
                       AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                       uint32_t vector[kDescriptorValues]) {
  const int64_t threeSigma = 3 * int64_t{sigma};
  const int64_t p = threeSigma * kRadiusPerThreeSigmaQ16;
  // Rounds to nearest by adding bit 31. For sigma 104858 (1.6), p / 2^32 is about 16.97, so the
  // radius becomes 17.
  const auto radius = static_cast<int32_t>((p >> 32) + ((p >> 31) & 1));
  // The four limits keep x + dx within 1 .. width − 2, and y likewise, because the central
  // differences read a neighbour on each side.
  const int32_t dxFirst = maximum(-radius, 1 - x);
  const int32_t dxLast = minimum(radius, image->width - x - 2);
  const int32_t dyFirst = maximum(-radius, 1 - y);
  const int32_t dyLast = minimum(radius, image->height - y - 2);

  // sigma must be positive, since it is the divisor here.
  const int64_t inverse = (int64_t{1} << 36) / threeSigma;  // 1 / 3σ in Q20
  int32_t sine;
  int32_t cosine;
  rotateQ12(angle, &sine, &cosine);
  const RotatedStep step{shiftRightTowardZero(inverse * sine, 21), shiftRightTowardZero(inverse * cosine, 21)};
  // The weights keep a pointer to step, so step has to outlive them.
  WindowWeights weights = makeWindowWeights(radius, cellWeight, &step);

  for (int32_t dy = dyFirst; dy <= dyLast; ++dy) {
    for (int32_t dx = dxFirst; dx <= dxLast; ++dx) {
      const int64_t u = step.cosine * dx - step.sine * dy;
      const int64_t v = step.sine * dx + step.cosine * dy;
      // The radius covers the corners of the rotated square, so many scanned pixels lie outside it
      // and are skipped. After the offset, the rest span −8191 .. 32767, that is cells −1 .. 3,
      // whose upper neighbour may be 4.
      if (u < -kWindowLimitQ13 || u > kWindowLimitQ13 || v < -kWindowLimitQ13 || v > kWindowLimitQ13) continue;
      int32_t magnitude;
      int16_t phi;
      cachedGradient(image, x + dx, y + dy, doneFlags, angleCache, magnitudeCache, &magnitude, &phi);
      const uint32_t weight = windowWeight(&weights, dx, dy);
      // One correction in each direction is enough while phi and angle both lie within −π .. π, as
      // the difference then stays within −π .. 3π.
      int32_t relative = kPiQ12 - phi - angle;
      if (relative < 0) relative += kTwoPiQ12;
      if (relative >= kTwoPiQ12) relative -= kTwoPiQ12;
      // The product just fits in 32 bits: relative 25735, the last step below 2π, gives 2147405605
      // and position 32766, still in bin 7.
      const int32_t position = (relative * kBinsPerRadianQ16) >> 16;
      accumulateTrilinear(vector, static_cast<int32_t>(u) + kCellOffsetQ13, static_cast<int32_t>(v) + kCellOffsetQ13,
                          position, static_cast<uint32_t>(magnitude) * weight);
    }
  }
  releaseWindowWeights(&weights);
}

void describeKeypoints(FtrPoint* point, const AlgImage* image, int32_t x, int32_t y, int32_t sigma,
                       AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                       const int32_t* hadamard) {
  // Must start at zero, as computeDescriptor adds to what is there.
  uint32_t vector[kDescriptorValues] = {};
  computeDescriptor(image, x, y, sigma, point->angle, doneFlags, angleCache, magnitudeCache, vector);
  binarizeDescriptor(point, hadamard, vector);
}
