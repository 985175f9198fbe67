/*
 * Filters each inner pixel by taking medians along three rows and then the median of those, after
 * copying the borders, which lack a full neighbourhood.
 */
#include "frames/median_filter.h"

int16_t median3(int16_t a, int16_t b, int16_t c) {
  const int16_t lo = a < b ? a : b;
  const int16_t hi = a < b ? b : a;
  if (c < lo) return lo;
  return hi < c ? hi : c;
}

void median3x3(const AlgImage* src, AlgImage* dst) {
  const int32_t w = src->width;
  const int32_t h = src->height;
  const auto* in = static_cast<const int16_t*>(src->data);
  auto* out = static_cast<int16_t*>(dst->data);
  for (int32_t x = 0; x < w; ++x) {
    out[x] = in[x];
    out[(h - 1) * w + x] = in[(h - 1) * w + x];
  }
  for (int32_t y = 1; y < h - 1; ++y) {
    const int16_t* above = in + (y - 1) * w;
    const int16_t* row = in + y * w;
    const int16_t* below = in + (y + 1) * w;
    int16_t* o = out + y * w;
    o[0] = row[0];
    o[w - 1] = row[w - 1];
    for (int32_t x = 1; x < w - 1; ++x) {
      // Can differ from the true median: rows 0 0 9, 0 0 9 and 9 9 9 give 0, though five of nine
      // samples are 9.
      o[x] = median3(median3(above[x - 1], above[x], above[x + 1]),
                     median3(row[x - 1], row[x], row[x + 1]),
                     median3(below[x - 1], below[x], below[x + 1]));
    }
  }
}
