/*
 * Reduces an 8-bit image to a small table of grey-level pairs and derives one energy and one
 * balance value from it. The levels go into a scratch image first, which is released once counting
 * ends, so the arithmetic afterwards needs only the table on the stack. Both outputs are written
 * at the very end, so an early false return leaves them as they were.
 */
#include "quality/glcm_features.h"

#include "core/q_format.h"

namespace {

constexpr int32_t kLevels = 8;
constexpr int32_t kDistance = 3;

// The two neighbours of a pixel in each direction, as (dx, dy); each pair is
// counted from both of its pixels, which makes G symmetric.
constexpr int32_t kOffsets[4][2] = {{kDistance, 0}, {0, kDistance}, {-kDistance, kDistance}, {kDistance, kDistance}};

}  // namespace

bool glcmFeatures(const AlgImage* image, int32_t direction, int32_t* energy, int32_t* balance) {
  if (direction < 0 || direction > 3) return false;
  const int32_t w = image->width;
  const int32_t h = image->height;
  AlgImage* levels = createImage(w, h, 1);
  if (levels == nullptr) return false;
  const auto* p = static_cast<const uint8_t*>(image->data);
  auto* q = static_cast<uint8_t*>(levels->data);
  // The largest pixel, 255, gives 255 >> 5 = 7, so a level is a valid index into g.
  for (int32_t i = 0; i < w * h; ++i) q[i] = static_cast<uint8_t>(p[i] >> 5);

  uint32_t g[kLevels][kLevels] = {};
  const int32_t dx = kOffsets[direction][0];
  const int32_t dy = kOffsets[direction][1];
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t l = q[y * w + x];
      const int32_t x1 = x + dx, y1 = y + dy;  // forward neighbour
      const int32_t x2 = x - dx, y2 = y - dy;  // backward neighbour
      // Pairs that leave the image are not counted: a row 10 pixels wide adds 7 + 7 = 14
      // horizontal pairs.
      if (x1 >= 0 && x1 < w && y1 >= 0 && y1 < h) ++g[l][q[y1 * w + x1]];
      if (x2 >= 0 && x2 < w && y2 >= 0 && y2 < h) ++g[l][q[y2 * w + x2]];
    }
  }
  releaseImageRef(&levels);

  int64_t total = 0;
  int64_t sq = 0;
  for (int32_t l = 0; l < kLevels; ++l) {
    for (int32_t m = 0; m < kLevels; ++m) {
      total += g[l][m];
      sq += static_cast<int64_t>(g[l][m]) * g[l][m];
    }
  }
  int64_t max1 = 0;
  int64_t max2 = 0;
  for (int32_t l = 0; l < kLevels; ++l) {
    const int64_t count = g[l][l];
    // A tie fills max2: diagonal counts 5, 9, 9 end with max1 = max2 = 9.
    if (count > max1) {
      max2 = max1;
      max1 = count;
    } else if (count > max2) {
      max2 = count;
    }
  }
  const int64_t g0 = g[0][0];
  const int64_t g7 = g[7][7];
  int64_t b = *balance;
  // With g7 = 300, g0 = 100 and total = 1000, b grows by 200 · 65536 / 1000 = 13107.
  if (g7 > g0 && 30 * g7 > total) b += ((g7 - g0) * kOneQ16) / total;
  // Every guard below implies total > 0.
  if (max1 == g7 && g7 > 2 * g0) {
    sq -= static_cast<uint32_t>(g7 * g7);
  } else if (max1 == g0 && g0 > 2 * g7) {
    sq -= static_cast<uint32_t>(g0 * g0);
    if (sq < 0) sq = 0;
    b -= (g0 * kOneQ16) / total;
  } else if (3 * g0 < 2 * max1 && 3 * g7 < 2 * max1) {
    sq -= max1 * max1 + max2 * max2;
    b -= ((max1 + max2) * kOneQ16) / total;
  }
  *balance = static_cast<int32_t>(b);
  *energy = static_cast<int32_t>(sq >> 8);
  return true;
}
