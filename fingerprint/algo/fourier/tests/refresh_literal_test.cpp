// The banding and agreement measures of the refresh test against a second
// reading written from their definitions: the textured-area mask with its
// square morphology on the zero-bordered canvas, the Q8 column means and
// the masked normalised correlation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/fixed_point.h"
#include "fourier/enhanced_refresh.h"
#include "testing/heap_checked_test.h"

namespace {

using Canvas = std::vector<std::vector<uint8_t>>;  // [row][column]

// One k = 10 pass over the whole canvas; the window is offsets −5 .. +4 and
// everything beyond the canvas reads 0.
Canvas squarePass(const Canvas& in, bool erode) {
  const int32_t rows = static_cast<int32_t>(in.size()), cols = static_cast<int32_t>(in[0].size());
  // Coordinates stay signed so that the window may run above or left of the canvas, where the test
  // here answers 0 before any indexing.
  auto at = [&](int32_t y, int32_t x) -> int32_t {
    return y < 0 || x < 0 || y >= rows || x >= cols ? 0 : in[static_cast<size_t>(y)][static_cast<size_t>(x)];
  };
  Canvas out = in;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) {
      bool zero = false, set = false;
      for (int32_t dy = -5; dy <= 4; ++dy)
        for (int32_t dx = -5; dx <= 4; ++dx) {
          zero = zero || at(y + dy, x + dx) == 0;
          set = set || at(y + dy, x + dx) == 255;
        }
      const bool on = at(y, x) == 255;
      // Erosion keeps a set pixel only if its window holds no zero, and dilation sets a pixel
      // whose window holds a 255. As the window is lopsided, a lone set pixel at row s dilates to
      // rows s − 4 .. s + 5.
      out[static_cast<size_t>(y)][static_cast<size_t>(x)] = erode ? (on && !zero ? 255 : 0) : (on || set ? 255 : 0);
    }
  return out;
}

// sum and count cover the pixels whose own level lies in 41 .. 209, taken before the morphology,
// whereas mask is the area after it, so the two need not describe the same pixels.
struct Textured {
  std::vector<uint8_t> mask;  // w × h, 255 inside
  int64_t sum;
  int64_t count;
};

Textured texturedArea(const std::vector<uint8_t>& image, int32_t w, int32_t h) {
  // Dilation grows the area by at most 5 pixels and the two erosions of an image pixel look at
  // most 10 away, so a border of 11 holds everything they need.
  Canvas canvas(static_cast<size_t>(h + 22), std::vector<uint8_t>(static_cast<size_t>(w + 22), 0));
  Textured t{std::vector<uint8_t>(static_cast<size_t>(w * h)), 0, 0};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t s = image[static_cast<size_t>(y * w + x)];
      if (s < 41 || s > 209) continue;
      canvas[static_cast<size_t>(y + 11)][static_cast<size_t>(x + 11)] = 255;
      t.sum += s;
      ++t.count;
    }
  // One dilation closes small gaps, then two erosions take back more than it added. A fully
  // textured image dilates to rows −4 .. h + 4, erodes to 1 .. h and then to 6 .. h − 4; columns
  // behave alike.
  canvas = squarePass(squarePass(squarePass(canvas, false), true), true);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      t.mask[static_cast<size_t>(y * w + x)] = canvas[static_cast<size_t>(y + 11)][static_cast<size_t>(x + 11)];
  return t;
}

int32_t stripeModel(const std::vector<uint8_t>& image, int32_t w, int32_t h) {
  const Textured t = texturedArea(image, w, h);
  // The extra 1 in the divisor avoids a division by zero when no pixel qualifies and pulls the
  // fill below the true mean: three pixels of 100 give 300 / 4 = 75.
  const int64_t fill = t.sum / (t.count + 1);
  auto columnHasMask = [&](int32_t c) {
    for (int32_t y = 0; y < h; ++y)
      if (t.mask[static_cast<size_t>(y * w + c)]) return true;
    return false;
  };
  int32_t left = 0, last = -1;
  for (int32_t c = 0; c < w; ++c)
    if (columnHasMask(c)) {
      left = c;
      break;
    }
  // Stopping at column 1 loses nothing, because the erosions always clear columns 0 to 5.
  for (int32_t c = w - 1; c >= 1; --c)
    if (columnHasMask(c)) {
      last = c;
      break;
    }
  // The last masked column stays out of the differences. An empty mask gives left 0 and right −1,
  // which ends in the early return of 0.
  const int32_t right = last < 0 ? -1 : last - 1;
  std::vector<int64_t> colMean(static_cast<size_t>(w));
  for (int32_t c = 0; c < w; ++c) {
    int64_t s = 0;
    for (int32_t y = 0; y < h; ++y) {
      const size_t i = static_cast<size_t>(y * w + c);
      // Unmasked pixels count as the fill level, so each column is divided by the same h however
      // few of its pixels are masked.
      s += t.mask[i] ? image[i] : fill;
    }
    colMean[static_cast<size_t>(c)] = (s * 256) / h;
  }
  // A masked span of one or two columns also ends here; three columns leave one difference to sum.
  if (left >= right) return 0;
  int64_t total = 0;
  for (int32_t c = left; c <= right - 1; ++c) total += std::llabs(colMean[static_cast<size_t>(c + 1)] - colMean[static_cast<size_t>(c)]);
  // Scales the sum from the masked span to the full width, then drops the Q8 fraction. With w =
  // 80, a span of 40 columns and total 2560, it is 5120 >> 8 = 20.
  return static_cast<int32_t>(((total * w) / (last - left + 1)) >> 8);
}

int32_t correlationModel(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
  const uint64_t n = x.size();
  uint64_t sx = 0, sy = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i] * 256u;
    sy += y[i] * 256u;
  }
  // The means are cut to whole levels, so an average of 122.9 is used as 122 and the deviations
  // below need not sum to zero.
  const int64_t mx = static_cast<int64_t>((sx / n) >> 8), my = static_cast<int64_t>((sy / n) >> 8);
  int64_t sxx = 0, sxy = 0, syy = 0;
  for (size_t i = 0; i < n; ++i) {
    const int64_t dx = x[i] - mx, dy = y[i] - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  const int64_t d = isqrt64(static_cast<uint64_t>(sxx) * static_cast<uint64_t>(syy));
  // An image in which every pixel equals its mean makes the product zero, and the answer is then 0
  // instead of a division by zero. The result is Q8, so identical textured images give 256.
  return d == 0 ? 0 : static_cast<int32_t>((sxy * 256) / d);
}

// The mask comes from a alone, so swapping a and b can change the result, although
// correlationModel itself is symmetric in its arguments.
int32_t maskedCorrelationModel(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w, int32_t h) {
  const Textured t = texturedArea(a, w, h);
  std::vector<uint8_t> ma(a.size()), mb(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ma[i] = t.mask[i] ? a[i] : 122;
    mb[i] = t.mask[i] ? b[i] : 122;
  }
  return correlationModel(mb, ma);
}

class RefreshLiteralTest : public HeapCheckedTest {};

TEST_F(RefreshLiteralTest, BandingAndAgreementMatchTheModel) {
  std::mt19937 rng(1166);
  struct Size {
    int32_t w, h;
  };
  // The 12 × 9 size covers the empty mask: rows 6 .. h − 4 would be 6 .. 5, so nothing survives
  // the erosions and both masked models return 0.
  for (const Size size : {Size{80, 80}, Size{37, 61}, Size{12, 9}}) {
    for (int32_t trial = 0; trial < 40; ++trial) {
      const int32_t w = size.w, h = size.h;
      // A textured patch (ridges with row banding) inside a white or black
      // surround; the second image re-levels the rows and adds noise.
      const int32_t cx = static_cast<int32_t>(rng() % static_cast<uint32_t>(w));
      const int32_t cy = static_cast<int32_t>(rng() % static_cast<uint32_t>(h));
      const int32_t radius = static_cast<int32_t>(rng() % 60);
      const int32_t period = 3 + static_cast<int32_t>(rng() % 8);
      const int32_t band = static_cast<int32_t>(rng() % 40);
      // Both levels lie outside 41 .. 209, so the surround of a never counts as textured, while
      // the random surround of b partly does.
      const uint8_t surround = rng() & 1 ? 235 : 15;
      std::vector<uint8_t> a(static_cast<size_t>(w * h)), b(a.size());
      for (int32_t y = 0; y < h; ++y) {
        const int32_t rowLevel = (y & 1) ? band : -band;
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y * w + x);
          const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
          const int32_t ridge = 125 + ((x + y) % period < period / 2 ? 60 : -60);
          const int32_t noise = static_cast<int32_t>(rng() % 31) - 15;
          a[i] = inside ? static_cast<uint8_t>(std::clamp(ridge + rowLevel + noise, 0, 255)) : surround;
          b[i] = inside ? static_cast<uint8_t>(std::clamp(ridge + noise / 2, 0, 255))
                        : static_cast<uint8_t>(rng() % 256);
        }
      }
      SCOPED_TRACE(testing::Message() << w << " × " << h << " trial " << trial);
      ASSERT_EQ(stripeMeasure(a.data(), w, h), stripeModel(a, w, h));
      ASSERT_EQ(stripeMeasure(b.data(), w, h), stripeModel(b, w, h));
      ASSERT_EQ(maskedCorrelation(a.data(), b.data(), w, h), maskedCorrelationModel(a, b, w, h));
      // A start value that normCrossCorr has to overwrite; a call that stored nothing would show
      // up as −7.
      int32_t c = -7;
      normCrossCorr(a.data(), b.data(), &c, w, h);
      ASSERT_EQ(c, correlationModel(a, b));
    }
  }
}

}  // namespace
