// Gaussian-weighted histogram of gradient directions around a keypoint.
#include "features/descriptor.h"
#include "features/keypoints.h"
#include "features/window_weights.h"

namespace {

// Q16 exponent of a Gaussian of σ = 1.5 × sigma, and its Q13 weight.
uint32_t histogramWeight(int32_t adx, int32_t ady, const void* context) {
  // s1 is Q16, so 2 × s1² has 32 fraction bits and the factor 2^48 leaves the quotient in Q16. The
  // product fits 64 bits while the squared distance is at most 32768.
  const int64_t s1 = *static_cast<const int64_t*>(context);
  const int64_t squaredDistance = int64_t{adx} * adx + int64_t{ady} * ady;
  const int64_t exponent = (-squaredDistance * (int64_t{1} << 48)) / (2 * s1 * s1);
  return expNegQ16(static_cast<int32_t>(exponent)) >> 3;
}

int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

uint32_t orientationHistogram(const AlgImage* image, int32_t x, int32_t y, int32_t sigma,
                              AlgImage* doneFlags, AlgImage* angleCache, AlgImage* magnitudeCache,
                              uint32_t histogram[kOrientationBins]) {
  // 4.5 σ, rounded half up.
  const int64_t eighteenSigma = 18 * int64_t{sigma};
  // Sigma is Q16 and 4.5 is 18 / 4, hence the shift by 18; bit 17 is the half. Sigma 78643 (1.2)
  // gives 5.4, so radius 5.
  const auto radius = static_cast<int32_t>((eighteenSigma >> 18) + ((eighteenSigma >> 17) & 1));
  // The gradient reads one pixel on each side, so the window is cut to columns 1 .. width − 2 and
  // rows 1 .. height − 2.
  const int32_t dxFirst = maximum(-radius, 1 - x);
  const int32_t dxLast = minimum(radius, image->width - x - 2);
  const int32_t dyFirst = maximum(-radius, 1 - y);
  const int32_t dyLast = minimum(radius, image->height - y - 2);

  const int64_t s1 = (3 * int64_t{sigma}) >> 1;
  WindowWeights weights = makeWindowWeights(radius, histogramWeight, &s1);
  uint32_t raw[kOrientationBins] = {};
  for (int32_t dy = dyFirst; dy <= dyLast; ++dy) {
    for (int32_t dx = dxFirst; dx <= dxLast; ++dx) {
      int32_t magnitude;
      int16_t phi;
      cachedGradient(image, x + dx, y + dy, doneFlags, angleCache, magnitudeCache, &magnitude, &phi);
      // Adding π, half the divisor, rounds to the nearest bin: angle 0 gives 18.5, so bin 18.
      // Angles near −π round up to 36, which is the same direction as bin 0.
      int32_t bin = ((kPiQ12 - phi) * kOrientationBins + kPiQ12) / kTwoPiQ12;
      if (bin == kOrientationBins) bin = 0;
      raw[bin] += (static_cast<uint32_t>(magnitude) * windowWeight(&weights, dx, dy)) >> 8;
    }
  }
  releaseWindowWeights(&weights);

  uint32_t largest = 0;
  for (int32_t i = 0; i < kOrientationBins; ++i) {
    const auto at = [&](int32_t offset) { return raw[(i + offset + kOrientationBins) % kOrientationBins]; };
    // Binomial weights 1, 4, 6, 4, 1 sum to 16. Reading from raw keeps smoothed bins out of their
    // neighbours' sums.
    histogram[i] = (at(-2) + 4 * at(-1) + 6 * at(0) + 4 * at(1) + at(2)) >> 4;
    if (histogram[i] > largest) largest = histogram[i];
  }
  return largest;
}
