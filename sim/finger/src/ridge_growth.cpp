#include "ridge_growth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "exact_math.h"

namespace sim::finger {
namespace {

constexpr int kRadius = 8;
constexpr int kTaps = 2 * kRadius + 1;
constexpr int kOrientations = 36;
constexpr double kPeriodStep = 0.25;
constexpr int kPasses = 14;
constexpr double kPassGain = 1.6;
// Envelope widths: along the ridge the kernel smooths (longer = fewer
// breaks); across it, a wider envelope narrows the pass band and holds the
// ridges closer to the model's period.
constexpr double kSigmaAlong = 4.0;
constexpr double kSigmaAcrossPerPeriod = 0.6;
// A clipped, nearly square ridge wave has a fundamental 4/π times its
// height; the last pass divides it out to give a cosine-like profile.
constexpr double kSquareWaveFundamental = 1.2732395447351628;

struct KernelBank {
  double minPeriod;
  int periods;
  std::vector<float> taps;  // kernel (orientation, period) at (o·periods + p)·kTaps²

  const float* kernel(int orientation, int period) const {
    return &taps[(static_cast<std::size_t>(orientation) * periods + period) * kTaps * kTaps];
  }
};

// Zero-mean Gabor kernel with unit response to a ridge wave of its own
// direction and period.
void fillKernel(double angle, double period, float* out) {
  const double c = exactCos(angle);
  const double s = exactSin(angle);
  const double sigmaAcross = kSigmaAcrossPerPeriod * period;
  double envelope[kTaps * kTaps];
  double wave[kTaps * kTaps];
  double envelopeSum = 0;
  double waveSum = 0;
  for (int dy = -kRadius; dy <= kRadius; ++dy) {
    for (int dx = -kRadius; dx <= kRadius; ++dx) {
      const int i = (dy + kRadius) * kTaps + dx + kRadius;
      const double along = dx * c + dy * s;
      const double across = -dx * s + dy * c;
      envelope[i] = exactExp(-0.5 * (along * along / (kSigmaAlong * kSigmaAlong) +
                                     across * across / (sigmaAcross * sigmaAcross)));
      wave[i] = exactCos(2 * kPi * across / period);
      envelopeSum += envelope[i];
      waveSum += envelope[i] * wave[i];
    }
  }
  const double dc = waveSum / envelopeSum;
  double response = 0;
  for (int i = 0; i < kTaps * kTaps; ++i) response += envelope[i] * (wave[i] - dc) * wave[i];
  for (int i = 0; i < kTaps * kTaps; ++i) {
    out[i] = static_cast<float>(envelope[i] * (wave[i] - dc) / response);
  }
}

KernelBank makeBank(double minPeriod, double maxPeriod) {
  KernelBank bank;
  bank.minPeriod = minPeriod;
  bank.periods = std::max(1, static_cast<int>(std::nearbyint((maxPeriod - minPeriod) / kPeriodStep)) + 1);
  bank.taps.resize(static_cast<std::size_t>(kOrientations) * bank.periods * kTaps * kTaps);
  for (int o = 0; o < kOrientations; ++o) {
    for (int p = 0; p < bank.periods; ++p) {
      fillKernel(o * kPi / kOrientations, minPeriod + p * kPeriodStep,
                 &bank.taps[(static_cast<std::size_t>(o) * bank.periods + p) * kTaps * kTaps]);
    }
  }
  return bank;
}

// Pixels filtered together: the inner loop runs across this many
// neighbouring pixels that share a kernel, a fixed count that vectorises.
constexpr int kBlock = 8;

// One filtering pass over the pixels [kRadius, interiorWidth) × [kRadius,
// canvasHeight − kRadius) of a canvas; the rest keeps its values. The
// result is saturated to [−1, 1] after `gain`. Every pixel sums its taps in
// the same order whichever block it falls in, so the grouping does not
// change the result. Rows must extend kBlock pixels beyond interiorWidth +
// kRadius, which blocks read but never write.
void filterPass(const std::vector<float>& in, std::vector<float>& out, int canvasWidth, int interiorWidth,
                int canvasHeight, const std::vector<const float*>& kernels, float gain) {
  float sums[kBlock];
  for (int y = kRadius; y < canvasHeight - kRadius; ++y) {
    const std::size_t rowStart = static_cast<std::size_t>(y) * canvasWidth;
    int x = kRadius;
    while (x < interiorWidth) {
      const float* k = kernels[rowStart + x];
      int run = 1;
      while (run < kBlock && x + run < interiorWidth && kernels[rowStart + x + run] == k) ++run;
      std::fill_n(sums, kBlock, 0.0f);
      const float* window = &in[rowStart - static_cast<std::size_t>(kRadius) * canvasWidth + x - kRadius];
      for (int ky = 0; ky < kTaps; ++ky, window += canvasWidth) {
        for (int kx = 0; kx < kTaps; ++kx) {
          const float tap = *k++;
          const float* source = window + kx;
          for (int j = 0; j < kBlock; ++j) sums[j] += tap * source[j];
        }
      }
      for (int j = 0; j < run; ++j) out[rowStart + x + j] = std::clamp(gain * sums[j], -1.0f, 1.0f);
      x += run;
    }
  }
}

}  // namespace

std::vector<float> growRidges(const PatternModel& model, int width, int height, Random& random) {
  // The canvas extends the print by two kernel radii so that the unfiltered
  // noise ring at its edge does not reach the print.
  constexpr int kMargin = 2 * kRadius;
  const int interiorWidth = width + 2 * kMargin - kRadius;
  const int canvasWidth = width + 2 * kMargin + kBlock;
  const int canvasHeight = height + 2 * kMargin;
  const std::size_t canvasPixels = static_cast<std::size_t>(canvasWidth) * canvasHeight;

  double minPeriod = 1e9, maxPeriod = 0;
  std::vector<double> periods(canvasPixels);
  std::vector<double> angles(canvasPixels);
  for (int y = 0; y < canvasHeight; ++y) {
    for (int x = 0; x < canvasWidth; ++x) {
      const Point p{static_cast<double>(x - kMargin), static_cast<double>(y - kMargin)};
      const std::size_t i = static_cast<std::size_t>(y) * canvasWidth + x;
      angles[i] = model.orientation(p);
      periods[i] = model.period(p);
      minPeriod = std::min(minPeriod, periods[i]);
      maxPeriod = std::max(maxPeriod, periods[i]);
    }
  }
  const KernelBank bank = makeBank(minPeriod, maxPeriod);
  std::vector<const float*> kernels(canvasPixels);
  for (std::size_t i = 0; i < canvasPixels; ++i) {
    const int o = static_cast<int>(std::nearbyint(angles[i] / kPi * kOrientations)) % kOrientations;
    const int p = std::clamp(static_cast<int>(std::nearbyint((periods[i] - minPeriod) / kPeriodStep)), 0,
                             bank.periods - 1);
    kernels[i] = bank.kernel(o, p);
  }

  std::vector<float> a(canvasPixels);
  for (float& v : a) v = static_cast<float>(random.uniform(-1, 1));
  std::vector<float> b = a;
  for (int pass = 0; pass < kPasses; ++pass) {
    filterPass(a, b, canvasWidth, interiorWidth, canvasHeight, kernels, static_cast<float>(kPassGain));
    std::swap(a, b);
  }
  filterPass(a, b, canvasWidth, interiorWidth, canvasHeight, kernels, static_cast<float>(1 / kSquareWaveFundamental));

  std::vector<float> ridge(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::copy_n(&b[static_cast<std::size_t>(y + kMargin) * canvasWidth + kMargin], width,
                &ridge[static_cast<std::size_t>(y) * width]);
  }
  return ridge;
}

}  // namespace sim::finger
