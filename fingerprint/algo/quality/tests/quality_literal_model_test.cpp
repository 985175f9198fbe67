// The quality measures against a second, literal reading of their
// definitions: plain vectors, direct mirrored indexing, every step in the
// order the definition gives it. Only the shared primitives (isqrt32,
// atan2Q12, the kernel-7 smoothing and its Q8 conversions, spectrum128)
// come from the library. Compared bit for bit on random, striped, ridged
// and simulated-finger images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/fixed_point.h"
#include "features/pyramid.h"
#include "features/smooth_image.h"
#include "quality/column_profile.h"
#include "quality/glcm_features.h"
#include "quality/image_quality.h"
#include "quality/orientation_coherence.h"
#include "quality/valid_area.h"
#include "quality/tests/quality_test_support.h"
#include "sim/finger/dataset.h"
#include "sim/finger/impression.h"
#include "fourier/fourier_measures.h"
#include "testing/heap_checked_test.h"

namespace {

using quality_test::OwnedImage;

// Recomputes each quality measure step by step and requires exact equality with the library's
// result. Images travel as row-major planes of 64-bit values, so sums have headroom and a
// narrowing that shapes the result shows up as an explicit cast. The end-to-end model runs the
// share, coherence and texture models, adds the profile model when the spectrum's axis sum is
// high, and multiplies the factors in a fixed order. The inputs come from fixed seeds, so a
// failing image can be produced again by rerunning the test.
struct Plane {
  int32_t w;
  int32_t h;
  std::vector<int64_t> v;
  int64_t& at(int32_t x, int32_t y) { return v[static_cast<size_t>(y * w + x)]; }
  int64_t at(int32_t x, int32_t y) const { return v[static_cast<size_t>(y * w + x)]; }
};

Plane plane(int32_t w, int32_t h) { return Plane{w, h, std::vector<int64_t>(static_cast<size_t>(w * h), 0)}; }

Plane fromBytes(const std::vector<uint8_t>& b, int32_t w, int32_t h) {
  Plane p = plane(w, h);
  for (size_t i = 0; i < b.size(); ++i) p.v[i] = b[i];
  return p;
}

// Mirrors without repeating the edge pixel: for n = 80, -2 becomes 2 and 81 becomes 2 * 79 - 81 =
// 77. The loop repeats because one reflection can land beyond the opposite edge when the padding
// is wider than the image. Needs n of at least 2, since with n = 1 the index would swing between
// -1 and 1 without end.
int32_t reflect(int32_t i, int32_t n) {
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// Rounds the magnitude down, so positive and negative values behave alike: -5 shifted by 1 gives
// -2, where a plain arithmetic shift would give -3.
int64_t shiftTowardZero(int64_t v, int32_t s) { return v < 0 ? -((-v) >> s) : (v >> s); }

// Pads by r with reflection, filters rows of every padded row, then columns.
Plane separable(const Plane& in, const std::vector<int64_t>& k, int32_t hShift, int64_t vScale, int32_t vShift) {
  const int32_t r = static_cast<int32_t>(k.size()) / 2;
  // The padding moves image pixel x to padded column x + r, so a window that starts at padded
  // column x is centred on image pixel x.
  Plane padded = plane(in.w + 2 * r, in.h + 2 * r);
  for (int32_t y = 0; y < padded.h; ++y)
    for (int32_t x = 0; x < padded.w; ++x) padded.at(x, y) = in.at(reflect(x - r, in.w), reflect(y - r, in.h));
  // Keeps the padded height, because the vertical pass needs filtered rows above and below the
  // image.
  Plane rows = plane(in.w, padded.h);
  for (int32_t y = 0; y < padded.h; ++y)
    for (int32_t x = 0; x < in.w; ++x) {
      int64_t s = 0;
      for (size_t i = 0; i < k.size(); ++i) s += k[i] * padded.at(x + static_cast<int32_t>(i), y);
      // Each row value is rounded here, before the vertical sum. Carrying the full precision
      // forward would change the low bits and break the exact comparison.
      rows.at(x, y) = shiftTowardZero(s, hShift);
    }
  Plane out = plane(in.w, in.h);
  for (int32_t y = 0; y < in.h; ++y)
    for (int32_t x = 0; x < in.w; ++x) {
      int64_t s = 0;
      for (size_t i = 0; i < k.size(); ++i) s += k[i] * rows.at(x, y + static_cast<int32_t>(i));
      // The scale is applied before the shift, so the fraction it brings in is not lost early.
      out.at(x, y) = shiftTowardZero(vScale * s, vShift);
    }
  return out;
}

// Takes central differences along one axis first, then weights them 1, 2, 1 across the other.
// Direction 0 differentiates along x and direction 1 along y.
Plane sobel(const Plane& p, int32_t direction) {
  const int32_t w = p.w, h = p.h;
  Plane d = plane(w, h), out = plane(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The first and last column have no neighbour on one side, so their difference stays at the
      // 0 that plane() filled in.
      if (direction == 0 && x >= 1 && x <= w - 2) d.at(x, y) = p.at(x + 1, y) - p.at(x - 1, y);
      if (direction == 1 && y >= 1 && y <= h - 2) d.at(x, y) = p.at(x, y + 1) - p.at(x, y - 1);
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (direction == 0) {
        if (x == 0 || x == w - 1) continue;
        // Mirroring makes the missing row -1 equal to row 1, so d1 + 2 * d0 + d1 collapses to 2 *
        // (d0 + d1). The last row works the same way.
        if (y == 0) out.at(x, y) = 2 * (d.at(x, 0) + d.at(x, 1));
        else if (y == h - 1) out.at(x, y) = 2 * (d.at(x, h - 1) + d.at(x, h - 2));
        else out.at(x, y) = d.at(x, y - 1) + 2 * d.at(x, y) + d.at(x, y + 1);
      } else {
        if (y == 0 || y == h - 1) continue;
        if (x == 0) out.at(x, y) = 2 * (d.at(0, y) + d.at(1, y));
        else if (x == w - 1) out.at(x, y) = 2 * (d.at(w - 1, y) + d.at(w - 2, y));
        else out.at(x, y) = d.at(x - 1, y) + 2 * d.at(x, y) + d.at(x + 1, y);
      }
    }
  return out;
}

// A 15 by 15 box average in fixed point. The overall gain is 4380 * 4380 * 225 / 2^32, about
// 1.005, but the rounding between passes matters: a flat 255 becomes 17 after the rows and 255 at
// the end, while a flat 100 becomes 6 and then 90.
Plane tableSmoothModel(const Plane& p) { return separable(p, std::vector<int64_t>(15, 292), 16, 225, 16); }

// Share of pixels with strong local gradient energy, as a Q16 fraction. The image is smoothed,
// differentiated both ways, turned into an energy and averaged, and the pixels over a threshold
// are counted.
int32_t foregroundShareModel(const Plane& img) {
  Plane t = img;
  // Scaling to Q8 keeps fractions through the smoothing. The kernel sums to 256 and each pass
  // shifts by 8, so the gain is 1 and the largest value, 255 * 256 = 65280, still fits 16 bits.
  for (auto& v : t.v) v *= 256;
  t = separable(t, {16, 64, 96, 64, 16}, 8, 1, 8);
  for (auto& v : t.v) v = static_cast<uint16_t>(v) >> 8;
  const Plane gx = sobel(t, 0), gy = sobel(t, 1);
  Plane e = plane(img.w, img.h);
  // Each half is truncated before the addition, so gradients of 3 and 3 give 1 + 1 = 2, not 3.
  for (size_t i = 0; i < e.v.size(); ++i) e.v[i] = ((std::llabs(gy.v[i]) >> 1) + (std::llabs(gx.v[i]) >> 1)) * 256;
  e = tableSmoothModel(e);
  int64_t n = 0;
  // 120 * 256 is 30720, so a pixel counts when its averaged energy is above 120 in Q8.
  for (int64_t v : e.v) n += static_cast<int32_t>(v) >= 30721;
  return static_cast<int32_t>((n * 65536) / (img.w * img.h));
}

struct Glcm {
  int32_t energy;
  int32_t balance;
};

// Counts pairs of grey levels three pixels apart, then derives an energy and a balance. The
// balance passed in is a starting value that the result is added to.
Glcm glcmModel(const Plane& img, int32_t direction, int32_t balance) {
  const int32_t w = img.w, h = img.h;
  uint32_t G[8][8] = {};
  // Eight levels of 32 grey values each: 0 to 31 is level 0 and 224 to 255 is level 7.
  auto q = [&](int32_t x, int32_t y) { return static_cast<int32_t>(img.at(x, y)) >> 5; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t l = q(x, y);
      if (direction == 0) {
        // Each pair is counted once from either end, which makes the table symmetric. For an 80 by
        // 80 image this direction gives 2 * 77 * 80 = 12320 entries.
        if (x + 3 < w) G[l][q(x + 3, y)] += 1;
        if (x >= 3) G[l][q(x - 3, y)] += 1;
      } else if (direction == 1) {
        if (y + 3 < h) G[l][q(x, y + 3)] += 1;
        if (y >= 3) G[l][q(x, y - 3)] += 1;
      } else if (direction == 2) {
        if (x >= 3 && y + 3 < h) G[l][q(x - 3, y + 3)] += 1;
        if (x + 3 < w && y >= 3) G[l][q(x + 3, y - 3)] += 1;
      } else {
        if (x + 3 < w && y + 3 < h) G[l][q(x + 3, y + 3)] += 1;
        if (x >= 3 && y >= 3) G[l][q(x - 3, y - 3)] += 1;
      }
    }
  int64_t total = 0, sq = 0;
  for (auto& row : G)
    for (uint32_t g : row) {
      total += g;
      sq += static_cast<int64_t>(g) * g;
    }
  int64_t max1 = 0, max2 = 0;
  for (int32_t l = 0; l < 8; ++l) {
    const int64_t g = G[l][l];
    // Finds the two largest diagonal counts. A count equal to max1 fails this test but can still
    // become max2, so a tie fills both.
    if (g > max1) {
      max2 = max1;
      max1 = g;
    } else if (g > max2) {
      max2 = g;
    }
  }
  const int64_t g0 = G[0][0], g7 = G[7][7];
  int64_t b = balance;
  // The bright surplus counts when level 7 holds more than a thirtieth of all pairs. This runs
  // before the branches below and can combine with the first of them.
  if (g7 > g0 && 30 * g7 > total) b += ((g7 - g0) * 65536) / total;
  // Removes the dominant flat areas from the energy so that texture remains. An all-black image
  // lands in the second branch: sq drops to 0 and the balance falls by 65536. A flat 128 takes the
  // third branch with max2 = 0 and ends the same way.
  if (max1 == g7 && g7 > 2 * g0) {
    sq -= static_cast<uint32_t>(g7 * g7);
  } else if (max1 == g0 && g0 > 2 * g7) {
    sq -= static_cast<uint32_t>(g0 * g0);
    sq = std::max<int64_t>(sq, 0);
    b -= (g0 * 65536) / total;
  } else if (3 * g0 < 2 * max1 && 3 * g7 < 2 * max1) {
    sq -= max1 * max1 + max2 * max2;
    b -= ((max1 + max2) * 65536) / total;
  }
  return Glcm{static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sq >> 8))),
              static_cast<int32_t>(b)};
}

// One block's 9-bin histogram, normalised as the definition gives it.
void histogramModel(int32_t bins[9], const std::vector<int32_t>& angle, const std::vector<int32_t>& mag, int32_t w,
                    int32_t y0, int32_t x0, int32_t rows, int32_t columns) {
  for (int32_t b = 0; b < 9; ++b) {
    bins[b] = 0;
    // Both ends of a bin are inclusive, so an angle on a boundary counts twice: 2859 is the upper
    // end of bin 0 and the lower end of bin 1.
    const int32_t lo = (b * 25736) / 9, hi = ((b + 1) * 25736) / 9;
    for (int32_t y = y0; y < y0 + rows; ++y)
      for (int32_t x = x0; x < x0 + columns; ++x) {
        const int32_t a = angle[static_cast<size_t>(y * w + x)];
        if (lo <= a && a <= hi) bins[b] += mag[static_cast<size_t>(y * w + x)];
      }
  }
  // Unsigned on purpose: the sum of squares wraps modulo 2^32, and the comparison depends on that
  // wrapped value.
  uint32_t sumSq = 0;
  for (int32_t i = 0; i < 9; ++i) sumSq += static_cast<uint32_t>(bins[i]) * static_cast<uint32_t>(bins[i]);
  // The added 1 keeps the divisor above zero for a block without gradients, whose bins then stay
  // 0.
  const int32_t n1 = static_cast<int32_t>(isqrt32(sumSq)) + 1;
  // The product wraps as unsigned and is read as signed before the division, so a bin of 32768 or
  // more can turn negative. In the plain case, a single bin of 100 has n1 = 101 and becomes
  // 6553600 / 101 = 64887.
  for (int32_t i = 0; i < 9; ++i) bins[i] = static_cast<int32_t>(static_cast<uint32_t>(bins[i]) * 65536u) / n1;
}

int32_t coherenceModel(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  // The kernel-7 smoothing belongs to the shared smoothing engine.
  OwnedImage src(w, h, bytes), q8(w, h, 2), s8(w, h, 1);
  u8ToQ8(src.get(), q8.get());
  EXPECT_TRUE(smoothImageFixed(q8.get(), q8.get()));
  q8ToU8(q8.get(), s8.get());
  auto s = [&](int32_t x, int32_t y) { return static_cast<int32_t>(s8.pixels<uint8_t>()[y * w + x]); };
  std::vector<int32_t> angle(static_cast<size_t>(w * h)), mag(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Interior pixels take the difference across two columns without halving it, while the edge
      // columns use their single neighbour. The vertical gradient below is upper minus lower, so
      // its sign is opposite to the row order.
      int32_t gx = x == 0 ? s(1, y) - s(0, y) : x == w - 1 ? s(w - 1, y) - s(w - 2, y) : s(x + 1, y) - s(x - 1, y);
      const int32_t gy =
          y == 0 ? s(x, 0) - s(x, 1) : y == h - 1 ? s(x, h - 2) - s(x, h - 1) : s(x, y - 1) - s(x, y + 1);
      // Only the low byte of the magnitude is kept, so 300 is stored as 44.
      mag[static_cast<size_t>(y * w + x)] = static_cast<int32_t>(isqrt32(static_cast<uint32_t>(gx * gx + gy * gy)) & 255);
      int32_t a = atan2Q12(&gy, &gx);
      // Negative angles move up by a full turn, 2π * 4096 rounded, because the histogram bins
      // start at 0.
      if (a < 0) a += 25736;
      angle[static_cast<size_t>(y * w + x)] = a;
    }
  // The division truncates, so columns or rows left over when a side is not a multiple of 4 belong
  // to no block.
  const int32_t bw = w / 4, bh = h / 4;
  int64_t acc = 0;
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      int32_t bins[9];
      histogramModel(bins, angle, mag, w, r * bh, c * bw, bh, bw);
      // Descending order puts the three strongest bins first. A block whose gradients share a
      // direction concentrates its weight there and adds more.
      std::sort(bins, bins + 9, std::greater<int32_t>());
      for (int32_t i = 0; i < 3; ++i) acc += (static_cast<int64_t>(bins[i]) * bins[i]) >> 16;
    }
  // Shifting by 4 averages over the 16 blocks.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc >> 4)));
}

using Mask = std::vector<std::vector<uint8_t>>;  // [y][x]

// A pixel survives when the ten pixels from -5 to +4 around it are set, along its row and along
// its column. The window is lopsided: a long enough run from 20 to 39 shrinks to 25 to 35. The
// five outermost columns on each side come out as 0.
Mask erodeModel(const Mask& src) {
  const int32_t H = static_cast<int32_t>(src.size()), W = static_cast<int32_t>(src[0].size());
  Mask dst(static_cast<size_t>(H), std::vector<uint8_t>(static_cast<size_t>(W), 0));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 5; x <= W - 5 - 1; ++x) {
      if (src[y][x] == 0) continue;
      dst[y][x] = 255;
      for (int32_t k = -5; k <= 4; ++k)
        if (src[y][x + k] == 0) dst[y][x] = 0;
    }
  // Reads src, not the row result, so the two passes test a cross and not a full square. This pass
  // can only clear pixels.
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 5; y <= H - 5 - 1; ++y) {
      if (src[y][x] == 0) continue;
      for (int32_t k = -5; k <= 4; ++k)
        if (src[y + k][x] == 0) dst[y][x] = 0;
    }
  return dst;
}

// Sets a pixel when its window along the row holds a set pixel, then spreads the result along the
// columns.
Mask dilateModel(const Mask& src) {
  const int32_t H = static_cast<int32_t>(src.size()), W = static_cast<int32_t>(src[0].size());
  Mask dst(static_cast<size_t>(H), std::vector<uint8_t>(static_cast<size_t>(W), 0));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 5; x <= W - 5 - 1; ++x) {
      bool any = src[y][x] != 0;
      for (int32_t k = -5; k <= 4; ++k) any = any || src[y][x + k] != 0;
      if (any) dst[y][x] = 255;
    }
  // Unlike the row pass, this one reads the mask it is writing, so a row set here counts for the
  // next one. Once a column is lit it stays lit down to row H - 6. Reading from a copy would give
  // a different mask.
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 5; y <= H - 5 - 1; ++y) {
      bool any = false;
      for (int32_t k = -5; k <= 4; ++k) any = any || dst[y + k][x] != 0;
      if (any) dst[y][x] = 255;
    }
  return dst;
}

// Measures how much the column averages vary from one column to the next, using the mask to
// replace background by the mean grey value.
int32_t profileModel(const Plane& img) {
  const int32_t w = img.w, h = img.h;
  Mask a(static_cast<size_t>(h + 22), std::vector<uint8_t>(static_cast<size_t>(w + 22), 0));
  int64_t n = 0, sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t v = img.at(x, y);
      if (v >= 41 && v <= 209) {
        a[y + 11][x + 11] = 255;
        ++n;
        sum += v;
      }
    }
  // If every pixel of an 80 by 80 image is in range, the dilation reaches past the image and the
  // two erosions pull the mask back to columns 6 to 76 and rows 6 to 77.
  const Mask e2 = erodeModel(erodeModel(dilateModel(a)));
  auto m = [&](int32_t x, int32_t y) { return e2[y + 11][x + 11]; };
  // Dividing by n + 1 avoids a zero divisor and pulls the mean down slightly: 6400 pixels of 128
  // give 127.
  const int64_t mean = sum / (n + 1);
  auto columnByteSum = [&](int32_t x) {
    uint32_t s = 0;
    for (int32_t y = 0; y < h; ++y) s += m(x, y);
    // The sum is kept as a byte. Since 255 is -1 modulo 256, a column reads as empty when its
    // number of set pixels is 0 or a multiple of 256, which needs h of at least 256.
    return s % 256;
  };
  int32_t xFirst = 0, xLast = 0;
  for (int32_t x = 0; x < w; ++x)
    if (columnByteSum(x) != 0) {
      xFirst = x;
      break;
    }
  // Stops at column 1, so xLast keeps its initial 0 when nothing to the right of column 0 is set,
  // and the width check below then returns 0.
  for (int32_t x = w - 1; x >= 1; --x)
    if (columnByteSum(x) != 0) {
      xLast = x;
      break;
    }
  std::vector<int64_t> col(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x) {
    int64_t s = 0;
    for (int32_t y = 0; y < h; ++y) s += m(x, y) ? img.at(x, y) : mean;
    col[static_cast<size_t>(x)] = s / h;
  }
  if (!(xFirst < xLast - 1)) return 0;
  int64_t t = 0;
  // The last difference taken is between xLast - 2 and xLast - 1, so the step into column xLast is
  // left out.
  for (int32_t i = xFirst; i <= xLast - 2; ++i) t += std::llabs(col[static_cast<size_t>(i + 1)] - col[static_cast<size_t>(i)]);
  // Scales the variation to the full width: a total of 100 over columns 6 to 76 gives 8000 / 71 =
  // 112.
  return static_cast<int32_t>((t * w) / (xLast - xFirst + 1));
}

struct QualityOut {
  int32_t quality;
  int32_t share;
};

// Multiplies the measures into one grade from 0 to 100 and returns the foreground share as a
// percentage. Direction 2 of the texture measure takes no part.
QualityOut qualityModel(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  const Plane img = fromBytes(bytes, w, h);
  const int32_t s = foregroundShareModel(img);
  const int32_t c = coherenceModel(bytes, w, h);
  const Glcm g0 = glcmModel(img, 0, 0), g1 = glcmModel(img, 1, 0), g3 = glcmModel(img, 3, 0);
  int32_t B;
  // When the three balances agree in sign, the one furthest from zero wins. Mixed signs or a zero
  // fall back to the truncated mean.
  if (g0.balance > 0 && g1.balance > 0 && g3.balance > 0) B = std::max({g0.balance, g1.balance, g3.balance});
  else if (g0.balance < 0 && g1.balance < 0 && g3.balance < 0) B = std::min({g0.balance, g1.balance, g3.balance});
  else B = (g0.balance + g1.balance + g3.balance) / 3;
  const int32_t E = static_cast<int32_t>(isqrt32(static_cast<uint32_t>((g0.energy + g1.energy + g3.energy) / 3)));
  uint32_t ringSum = 0, axisSum = 0;
  OwnedImage spectrumInput(w, h, bytes);
  EXPECT_TRUE(spectrum128(spectrumInput.get(), w & 255, h & 255, &ringSum, &axisSum));
  int32_t F1 = 0;
  if (ringSum <= 19999) F1 = 65536;
  else if (ringSum <= 30000) F1 = static_cast<int32_t>(((30000 - static_cast<int64_t>(ringSum)) * 65536) / 10000);
  int32_t F2 = 65536;
  if (axisSum > 16100) {
    // The transposed copy lets the column profile measure the rows as well.
    Plane t = plane(h, w);
    for (int32_t y = 0; y < t.h; ++y)
      for (int32_t x = 0; x < t.w; ++x) t.at(x, y) = img.at(y, x);
    const int32_t V = profileModel(img) + profileModel(t);
    // The variation is capped at 10200, so the factor cannot go negative: V = 5100 gives 32768,
    // and 10200 or more gives 0.
    F2 = ((10200 - std::min(V, 10200)) * 65536) / 10200;
  }
  int32_t quality = 0;
  int32_t S = B + s;
  if (S > 65536) S = 65536;
  if (S >= 0) {
    // A Q16 multiply that truncates at every step, so changing the order of the factors can change
    // the last bits of the grade.
    auto step = [](int32_t a, int32_t b) {
      return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16;
    };
    int32_t q = step(S, E);
    // Coherence is applied twice and so enters as its square.
    q = step(c, q);
    q = step(c, q);
    q = step(F1, q);
    q = step(F2, q);
    // Maps 140 and above to 100, and q = 70 to 50. A negative S skips all of this and leaves the
    // quality at 0.
    quality = q > 140 ? 100 : (100 * q) / 140;
  }
  return QualityOut{quality, (100 * s) >> 16};
}

// Pixels well below the typical map value are raised to 255, so after averaging they and their
// surroundings tend to exceed 100 and drop out of the count.
int32_t validAreaModel(const std::vector<uint8_t>& map, int32_t w, int32_t h) {
  int64_t sum = 0, count = 0;
  for (uint8_t v : map)
    if (v > 10) {
      sum += v;
      ++count;
    }
  // Without any value above 10 the mean and the threshold are 0, and no pixel is replaced. A mean
  // of 90 gives a threshold of 30, so 29 is replaced and 30 stays.
  const int64_t m = count ? sum / count : 0;
  const int64_t t = m / 3;
  Plane p = fromBytes(map, w, h);
  for (auto& v : p.v)
    if (v < t) v = 255;
  p = tableSmoothModel(p);
  int64_t n = 0;
  for (int64_t v : p.v) n += static_cast<int32_t>(v) <= 100;
  return static_cast<int32_t>((100 * n) / (w * h));
}

// ---- inputs ----

uint32_t nextRandom(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  // The low bits of a generator modulo 2^32 repeat with short periods, so they are dropped.
  return s >> 8;
}

// Sine-like ridges from a triangle wave: period, orientation (dx, dy),
// contrast around a mean, optional noise and a blank margin.
std::vector<uint8_t> ridges(uint32_t seed) {
  uint32_t s = seed;
  const int32_t period = 4 + static_cast<int32_t>(nextRandom(s) % 12);
  const int32_t dx = static_cast<int32_t>(nextRandom(s) % 5), dy = static_cast<int32_t>(nextRandom(s) % 5) - 2;
  const int32_t contrast = static_cast<int32_t>(nextRandom(s) % 130);
  const int32_t mean = 60 + static_cast<int32_t>(nextRandom(s) % 140);
  const int32_t noise = static_cast<int32_t>(nextRandom(s) % 60);
  const int32_t margin = static_cast<int32_t>(nextRandom(s) % 30);
  std::vector<uint8_t> out(80 * 80);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      // The second modulo brings negative sums, which occur when dy is negative, back into 0 to
      // period - 1.
      const int32_t phase = ((x * (dx ? dx : 1) + y * dy) % period + period) % period;
      // Swings between -contrast and +contrast: with period 8 and contrast 50, phase 0 gives 50
      // and phase 4 gives -50.
      const int32_t tri = std::abs(2 * phase - period) * 2 * contrast / period - contrast;
      int32_t v = mean + tri + (noise ? static_cast<int32_t>(nextRandom(s) % static_cast<uint32_t>(2 * noise + 1)) - noise : 0);
      if (x < margin || y < margin / 2) v = 255;
      out[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  return out;
}

// Vertical or horizontal banding strong enough to light the spectrum's axes.
std::vector<uint8_t> bands(uint32_t seed) {
  uint32_t s = seed;
  const int32_t width = 1 + static_cast<int32_t>(nextRandom(s) % 4);
  const bool vertical = nextRandom(s) & 1;
  // The ranges 0 to 119 and 120 to 255 do not overlap, so the two bands differ before noise is
  // added.
  const int32_t lo = static_cast<int32_t>(nextRandom(s) % 120), hi = 120 + static_cast<int32_t>(nextRandom(s) % 136);
  const int32_t noise = static_cast<int32_t>(nextRandom(s) % 40);
  std::vector<uint8_t> out(80 * 80);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      const int32_t u = vertical ? x : y;
      int32_t v = ((u / width) & 1) ? hi : lo;
      v += noise ? static_cast<int32_t>(nextRandom(s) % static_cast<uint32_t>(2 * noise + 1)) - noise : 0;
      out[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  return out;
}

std::vector<uint8_t> noiseImage(uint32_t seed) {
  uint32_t s = seed;
  const int32_t lo = static_cast<int32_t>(nextRandom(s) % 256);
  // hi stays within lo to 255. When it equals lo, the image is flat.
  const int32_t hi = lo + static_cast<int32_t>(nextRandom(s) % static_cast<uint32_t>(256 - lo));
  std::vector<uint8_t> out(80 * 80);
  for (auto& v : out) v = static_cast<uint8_t>(lo + static_cast<int32_t>(nextRandom(s) % static_cast<uint32_t>(hi - lo + 1)));
  return out;
}

std::vector<std::vector<uint8_t>> simulatedImpressions() {
  sim::finger::DatasetOptions o;
  o.seed = 1616;
  o.fingers = 5;
  o.impressionsPerFinger = 4;
  sim::finger::Dataset set(o);
  std::vector<std::vector<uint8_t>> out;
  for (int32_t f = 0; f < o.fingers; ++f)
    for (int32_t m = 0; m < o.impressionsPerFinger; ++m) out.push_back(sim::finger::enhancedImage(set.impression(f, m)).pixels);
  return out;
}

// 20 simulated, 120 generated and 3 flat images. Users of this list treat each entry as 80 by 80.
std::vector<std::vector<uint8_t>> corpus() {
  std::vector<std::vector<uint8_t>> out = simulatedImpressions();
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    out.push_back(ridges(seed));
    out.push_back(bands(seed * 7));
    out.push_back(noiseImage(seed * 13));
  }
  out.push_back(std::vector<uint8_t>(80 * 80, 0));
  out.push_back(std::vector<uint8_t>(80 * 80, 255));
  out.push_back(std::vector<uint8_t>(80 * 80, 128));
  return out;
}

class QualityLiteralModelTest : public HeapCheckedTest {};

TEST_F(QualityLiteralModelTest, TextureMeasuresMatchTheModelInEveryDirection) {
  for (const auto& bytes : corpus()) {
    OwnedImage image(80, 80, bytes);
    const Plane p = fromBytes(bytes, 80, 80);
    for (int32_t direction = 0; direction < 4; ++direction) {
      // Starting values other than 0 show that the balance is added to and not overwritten.
      for (int32_t start : {0, -70000, 123456}) {
        int32_t energy = -1, balance = start;
        ASSERT_TRUE(glcmFeatures(image.get(), direction, &energy, &balance));
        const Glcm want = glcmModel(p, direction, start);
        ASSERT_EQ(energy, want.energy) << "direction " << direction;
        ASSERT_EQ(balance, want.balance) << "direction " << direction;
      }
    }
  }
}

TEST_F(QualityLiteralModelTest, CoherenceMatchesTheModel) {
  for (const auto& bytes : corpus()) {
    OwnedImage image(80, 80, bytes);
    int32_t coherence = -1;
    ASSERT_TRUE(orientationCoherence(image.get(), &coherence));
    ASSERT_EQ(coherence, coherenceModel(bytes, 80, 80));
  }
}

TEST_F(QualityLiteralModelTest, BlockHistogramMatchesTheModelWhereSumsAndProductsWrap) {
  // Magnitudes far above 255 make Σ bin² and bin × 65536 wrap; angles drawn
  // around the bin boundaries land in two bins.
  constexpr int32_t w = 24, h = 20;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    uint32_t s = seed;
    // Limits run from 2^4 to 2^23. A block has at most 15 * 17 = 255 pixels, and 255 * 8388607 is
    // still below 2^31, so the signed bin sums do not overflow.
    const uint32_t magLimit = 1u << (4 + seed % 20);
    std::vector<int32_t> angle(w * h), mag(w * h);
    for (int32_t i = 0; i < w * h; ++i) {
      const int32_t b = static_cast<int32_t>(nextRandom(s) % 10);
      angle[static_cast<size_t>(i)] = nextRandom(s) & 1 ? std::min(25735, (b * 25736) / 9 + static_cast<int32_t>(nextRandom(s) % 3) - 1)
                                                        : static_cast<int32_t>(nextRandom(s) % 25736);
      // The offset of -1 at boundary 0 gives -1, which is raised to 0. The upper end was already
      // capped at 25735.
      angle[static_cast<size_t>(i)] = std::max(0, angle[static_cast<size_t>(i)]);
      mag[static_cast<size_t>(i)] = static_cast<int32_t>(nextRandom(s) % magLimit);
    }
    OwnedImage angles(w, h, angle), mags(w, h, mag), histogram(9, 1, 4);
    const int32_t y0 = static_cast<int32_t>(seed % 5), x0 = static_cast<int32_t>(seed % 7);
    // The largest block ends at row 4 + 15 = 19 and column 6 + 17 = 23, inside the 24 by 20
    // arrays.
    const int32_t rows = 1 + static_cast<int32_t>(seed % 15), columns = 1 + static_cast<int32_t>(seed % 17);
    orientationEnergy(histogram.get(), angles.get(), mags.get(), y0, x0, rows, columns);
    int32_t want[9];
    histogramModel(want, angle, mag, w, y0, x0, rows, columns);
    for (int32_t b = 0; b < 9; ++b) ASSERT_EQ(histogram.pixels<int32_t>()[b], want[b]) << "seed " << seed << " bin " << b;
  }
}

TEST_F(QualityLiteralModelTest, ProfileVariationMatchesTheModelForImageAndTranspose) {
  for (const auto& bytes : corpus()) {
    OwnedImage image(80, 80, bytes);
    int32_t v = -1;
    ASSERT_TRUE(columnProfileVariation(image.get(), 80, 80, &v));
    ASSERT_EQ(v, profileModel(fromBytes(bytes, 80, 80)));
  }
}

TEST_F(QualityLiteralModelTest, QualityMatchesTheModelEndToEnd) {
  int32_t profileBranch = 0, graded = 0;
  for (const auto& bytes : corpus()) {
    OwnedImage image(80, 80, bytes);
    int32_t quality = -1, share = -1;
    ASSERT_TRUE(computeQuality(image.get(), &quality, &share));
    const QualityOut want = qualityModel(bytes, 80, 80);
    ASSERT_EQ(quality, want.quality);
    ASSERT_EQ(share, want.share);
    uint32_t ring = 0, axis = 0;
    ASSERT_TRUE(spectrum128(image.get(), 80, 80, &ring, &axis));
    // Counts the images that take the profile branch, so a change in the corpus cannot silently
    // leave it untested.
    profileBranch += axis > kProfileAxisSum;
    graded += want.quality > 0 && want.quality < 100;
  }
  // The corpus reaches the profile branch and grades between the ends.
  EXPECT_GT(profileBranch, 0);
  EXPECT_GT(graded, 0);
}

TEST_F(QualityLiteralModelTest, ValidAreaMatchesTheModel) {
  std::vector<std::vector<uint8_t>> maps;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    uint32_t s = seed;
    const int32_t hi = 1 + static_cast<int32_t>(nextRandom(s) % 255);
    const int32_t cx = static_cast<int32_t>(nextRandom(s) % 80), cy = static_cast<int32_t>(nextRandom(s) % 80);
    const int32_t r = static_cast<int32_t>(nextRandom(s) % 60);
    std::vector<uint8_t> map(80 * 80);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        // A bright disc on a background an eighth as strong, which can fall below the
        // third-of-mean threshold.
        const int32_t base = inside ? hi : hi / 8;
        map[static_cast<size_t>(y * 80 + x)] =
            static_cast<uint8_t>(std::min(255, base + static_cast<int32_t>(nextRandom(s) % 12)));
      }
    maps.push_back(map);
  }
  for (auto& m : corpus()) maps.push_back(m);
  // 10 and 11 sit on either side of the cutoff that decides which pixels enter the mean.
  maps.push_back(std::vector<uint8_t>(80 * 80, 10));
  maps.push_back(std::vector<uint8_t>(80 * 80, 11));
  for (const auto& map : maps) {
    OwnedImage image(80, 80, map);
    int32_t area = -1;
    ASSERT_TRUE(computeValidArea(image.get(), &area));
    ASSERT_EQ(area, validAreaModel(map, 80, 80));
  }
}

}  // namespace
