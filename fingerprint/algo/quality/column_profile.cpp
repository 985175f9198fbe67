/*
 * Measures how much the mean brightness changes from one column to the next within the textured
 * part of an image. Mid-grey pixels are marked on a bordered canvas, the marks are cleaned by
 * morphology, and the outermost marked columns set the range. Differences of neighbouring column
 * means are then summed and scaled by the image width over that range.
 */
#include "quality/column_profile.h"

#include "alg_memory.h"
#include "quality/mask_morphology.h"

namespace {

constexpr int32_t kBorder = 11;
constexpr int32_t kWindow = 10;
constexpr uint8_t kTextureLow = 41;
constexpr uint8_t kTextureHigh = 209;

// Whether the mask column's bytes sum to something other than 0 modulo 256.
bool columnCounts(const uint8_t* mask, int32_t stride, int32_t rows) {
  // The sum wraps at 8 bits: three bytes of 255 give 253, while 256 of them give 0 and the column
  // does not count.
  uint8_t sum = 0;
  for (int32_t y = 0; y < rows; ++y) sum = static_cast<uint8_t>(sum + mask[y * stride]);
  return sum != 0;
}

}  // namespace

bool columnProfileVariation(const AlgImage* image, int32_t width, int32_t height, int32_t* variation) {
  *variation = 0;
  const int32_t cw = width + 2 * kBorder;
  const int32_t ch = height + 2 * kBorder;
  AlgImage* texture = createImage(cw, ch, 1);
  AlgImage* dilated = createImage(cw, ch, 1);
  AlgImage* eroded = createImage(cw, ch, 1);
  const bool ok = texture != nullptr && dilated != nullptr && eroded != nullptr;
  if (ok) {
    const auto* p = static_cast<const uint8_t*>(image->data);
    auto* a = static_cast<uint8_t*>(texture->data);
    // Only texture pixels are written below, so the border and all other pixels rely on this
    // clearing.
    alg_memset(a, 0, static_cast<size_t>(texture->size));
    int64_t count = 0;
    int64_t sum = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t v = p[y * width + x];
        if (v < kTextureLow || v > kTextureHigh) continue;
        a[(y + kBorder) * cw + x + kBorder] = 255;
        ++count;
        sum += v;
      }
    }
    dilateMask(texture, dilated, kWindow, kWindow);
    erodeMask(dilated, eroded, kWindow, kWindow);
    erodeMask(eroded, texture, kWindow, kWindow);  // the second erosion reuses the first canvas
    const uint8_t* mask = static_cast<const uint8_t*>(texture->data) + kBorder * cw + kBorder;
    // The added 1 avoids a division by zero when no pixel is texture. It also lowers the mean: a
    // sum of 300 over 2 samples gives 100.
    const int64_t mean = sum / (count + 1);

    int32_t xFirst = 0;
    for (int32_t x = 0; x < width; ++x) {
      if (columnCounts(mask + x, cw, height)) {
        xFirst = x;
        break;
      }
    }
    // Column 0 needs no test because 0 is the default. With no marked column both ends stay 0 and
    // the variation remains 0.
    int32_t xLast = 0;
    for (int32_t x = width - 1; x >= 1; --x) {
      if (columnCounts(mask + x, cw, height)) {
        xLast = x;
        break;
      }
    }
    if (xFirst < xLast - 1) {
      auto columnMean = [&](int32_t x) {
        int64_t s = 0;
        // Pixels outside the mask contribute the mean, so gaps do not darken a column. The mask
        // steps by the canvas width, the pixels by the image width.
        for (int32_t y = 0; y < height; ++y) s += mask[y * cw + x] != 0 ? p[y * width + x] : mean;
        return s / height;
      };
      int64_t total = 0;
      int64_t previous = columnMean(xFirst);
      // For xFirst = 2 and xLast = 6 this compares columns 2–3, 3–4 and 4–5. A total of 30 at
      // width 80 then gives 30 × 80 / 5 = 480.
      for (int32_t i = xFirst; i <= xLast - 2; ++i) {
        const int64_t next = columnMean(i + 1);
        total += next > previous ? next - previous : previous - next;
        previous = next;
      }
      *variation = static_cast<int32_t>((total * width) / (xLast - xFirst + 1));
    }
  }
  releaseImageRef(&texture);
  releaseImageRef(&dilated);
  releaseImageRef(&eroded);
  return ok;
}
