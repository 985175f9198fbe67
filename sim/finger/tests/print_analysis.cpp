/*
 * Measures ridge images so that tests can hold numbers against a model. dominantWave copies a
 * window, removes its mean, tapers it and calls strongest twice, first on coarse frequencies and
 * then on a fine grid around the winner; strongest takes its powers from gridPower. findMinutiae
 * thins a binary map until nothing changes and then classifies the skeleton pixels by their
 * neighbours. orientationGap stands alone and compares angles modulo a half turn. No function
 * keeps state between calls.
 */
#include "print_analysis.h"

#include <cmath>

namespace sim::finger::analysis {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Power of the window's Fourier transform at every (fx, fy) of a grid, as
// [fy index][fx index]; separable, one pass over the window per fx.
std::vector<std::vector<double>> gridPower(const std::vector<double>& window, int size,
                                           const std::vector<double>& fxs, const std::vector<double>& fys) {
  std::vector<std::vector<double>> out(fys.size(), std::vector<double>(fxs.size()));
  std::vector<double> rowRe(size), rowIm(size);
  // Each row is first reduced to one complex number for this fx, and each fy then combines those
  // numbers. For a 48 pixel window and a 21 × 21 grid this takes about 70,000 steps instead of a
  // million.
  for (std::size_t i = 0; i < fxs.size(); ++i) {
    for (int y = 0; y < size; ++y) {
      double re = 0, im = 0;
      for (int x = 0; x < size; ++x) {
        const double phase = 2 * kPi * fxs[i] * x;
        re += window[y * size + x] * std::cos(phase);
        im -= window[y * size + x] * std::sin(phase);
      }
      rowRe[y] = re;
      rowIm[y] = im;
    }
    for (std::size_t j = 0; j < fys.size(); ++j) {
      double re = 0, im = 0;
      for (int y = 0; y < size; ++y) {
        // (c, s) is the factor exp(-2πi·fy·y); the two lines below are its complex product with
        // the row value.
        const double c = std::cos(2 * kPi * fys[j] * y), s = -std::sin(2 * kPi * fys[j] * y);
        re += rowRe[y] * c - rowIm[y] * s;
        im += rowRe[y] * s + rowIm[y] * c;
      }
      out[j][i] = re * re + im * im;
    }
  }
  return out;
}

// The (fx, fy) of greatest power on a grid, among frequencies whose period
// lies in [4, 16] px, with fy ≥ 0 (the spectrum of a real image is symmetric).
void strongest(const std::vector<double>& window, int size, const std::vector<double>& fxs,
               const std::vector<double>& fys, double* bestFx, double* bestFy) {
  const auto power = gridPower(window, size, fxs, fys);
  // Starts below any possible power, so even a flat window with zero power yields a frequency
  // inside the allowed band.
  double best = -1;
  for (std::size_t j = 0; j < fys.size(); ++j) {
    for (std::size_t i = 0; i < fxs.size(); ++i) {
      const double f = std::hypot(fxs[i], fys[j]);
      if (f < 1.0 / 16 || f > 1.0 / 4 || fys[j] < 0 || power[j][i] <= best) continue;
      best = power[j][i];
      *bestFx = fxs[i];
      *bestFy = fys[j];
    }
  }
}

}  // namespace

double orientationGap(double a, double b) {
  // Ridges have no direction, so angles that differ by π are equal. For 179° and 1° the difference
  // is 178°, which exceeds 90° and folds to 2°.
  double d = std::fmod(std::fabs(a - b), kPi);
  return d > kPi / 2 ? kPi - d : d;
}

RidgeWave dominantWave(const std::function<double(int x, int y)>& values, int left, int top, int size) {
  std::vector<double> window(static_cast<std::size_t>(size) * size);
  double mean = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) mean += window[y * size + x] = values(left + x, top + y);
  }
  // Without this the constant part would spread through the taper into the low frequencies and
  // could hide the ridges.
  mean /= size * size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The half-pixel shift makes the taper symmetric: the first and last pixels get the same
      // small weight.
      const double hann = (0.5 - 0.5 * std::cos(2 * kPi * (x + 0.5) / size)) *
                          (0.5 - 0.5 * std::cos(2 * kPi * (y + 0.5) / size));
      window[y * size + x] = (window[y * size + x] - mean) * hann;
    }
  }
  // Coarse search over the DFT bins, then a tenth-of-a-bin refinement.
  std::vector<double> fxs, fys;
  // A quarter of the size in bins is 0.25 cycles per pixel, the 4 pixel limit. For size 48, u runs
  // from -12 to 12 and v from 0 to 12.
  for (int u = -size / 4; u <= size / 4; ++u) fxs.push_back(double(u) / size);
  for (int v = 0; v <= size / 4; ++v) fys.push_back(double(v) / size);
  double bestFx = 0, bestFy = 0;
  strongest(window, size, fxs, fys, &bestFx, &bestFy);
  fxs.clear();
  fys.clear();
  // Covers one bin to either side. With size 48, upright ridges of period 10 lie at bin 4.8; the
  // coarse search picks bin 5 (period 9.6) and this grid reaches 4.8.
  for (int i = -10; i <= 10; ++i) {
    fxs.push_back(bestFx + i * 0.1 / size);
    fys.push_back(bestFy + i * 0.1 / size);
  }
  strongest(window, size, fxs, fys, &bestFx, &bestFy);
  RidgeWave wave;
  wave.period = 1 / std::hypot(bestFx, bestFy);
  // The frequency vector points across the ridges, so a quarter turn gives the tangent. Upright
  // ridges have fy = 0 and come out as π/2; the added 2π keeps the argument of fmod positive.
  wave.orientation = std::fmod(std::atan2(bestFy, bestFx) + kPi / 2 + 2 * kPi, kPi);
  return wave;
}

// The map is taken by value because thinning erases pixels in it. Entries must be exactly 0 or 1,
// since they are summed and subtracted below.
std::vector<Minutia> findMinutiae(std::vector<std::uint8_t> ridges, int width, int height) {
  auto at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return ridges[static_cast<std::size_t>(y) * width + x];
  };
  // Zhang–Suen thinning. Neighbours p2 .. p9 run clockwise from north.
  static constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  bool changed = true;
  std::vector<std::size_t> remove;
  while (changed) {
    changed = false;
    for (int step = 0; step < 2; ++step) {
      // Pixels are only marked during the scan and erased after it, so each decision in a step
      // sees the same map.
      remove.clear();
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          if (!at(x, y)) continue;
          int p[8];
          int count = 0;
          for (int k = 0; k < 8; ++k) count += p[k] = at(x + kDx[k], y + kDy[k]);
          int transitions = 0;
          for (int k = 0; k < 8; ++k) transitions += !p[k] && p[(k + 1) % 8];
          // A pixel with one neighbour is a line's end and must stay, one with seven or more is
          // interior, and more than one transition means that its removal could break a
          // connection.
          if (count < 2 || count > 6 || transitions != 1) continue;
          // p[0], p[2], p[4] and p[6] are north, east, south and west. This step peels the east
          // and south sides, the next one north and west; peeling both at once could wipe out a
          // line two pixels wide.
          if (step == 0 && ((p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]))) continue;
          if (step == 1 && ((p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]))) continue;
          remove.push_back(static_cast<std::size_t>(y) * width + x);
        }
      }
      for (std::size_t i : remove) ridges[i] = 0;
      changed = changed || !remove.empty();
    }
  }
  std::vector<Minutia> minutiae;
  // The outermost pixels are skipped, as a ridge cut off by the map's edge would look like an
  // ending there.
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      if (!at(x, y)) continue;
      int crossings = 0;
      for (int k = 0; k < 8; ++k) {
        crossings += std::abs(at(x + kDx[k], y + kDy[k]) - at(x + kDx[(k + 1) % 8], y + kDy[(k + 1) % 8]));
      }
      if (crossings == 2) minutiae.push_back({x, y, true});
      if (crossings == 6) minutiae.push_back({x, y, false});
    }
  }
  return minutiae;
}

}  // namespace sim::finger::analysis
