/*
 * Erodes or dilates a mask with a row pass followed by a column pass. Both functions clear dst
 * before reading src, so the two must not share pixels. The erosion's column pass looks at src and
 * only clears pixels, while the dilation's looks at dst and only sets them.
 */
#include "quality/mask_morphology.h"

#include "alg_memory.h"

namespace {

constexpr uint8_t kSet = 255;

// True when any of the n samples p[0], p[stride], … equals (want != 0).
bool windowHas(const uint8_t* p, int32_t stride, int32_t n, bool wantSet) {
  for (int32_t k = 0; k < n; ++k) {
    if ((p[k * stride] != 0) == wantSet) return true;
  }
  return false;
}

}  // namespace

void erodeMask(const AlgImage* src, AlgImage* dst, int32_t kh, int32_t kw) {
  const int32_t w = src->width;
  const int32_t h = src->height;
  const int32_t hw = kw / 2;
  const int32_t hh = kh / 2;
  const auto* s = static_cast<const uint8_t*>(src->data);
  auto* d = static_cast<uint8_t*>(dst->data);
  alg_memset(d, 0, static_cast<size_t>(dst->size));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = hw; x < w - hw; ++x) {
      // Skipped pixels keep the 0 from the initial clear.
      if (s[y * w + x] == 0) continue;
      d[y * w + x] = windowHas(s + y * w + x - hw, 1, kw, false) ? 0 : kSet;
    }
  }
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = hh; y < h - hh; ++y) {
      if (s[y * w + x] == 0) continue;
      // Testing src rather than the row result keeps the window a cross; testing d would also
      // count pixels cleared by the row pass.
      if (windowHas(s + (y - hh) * w + x, w, kh, false)) d[y * w + x] = 0;
    }
  }
}

void dilateMask(const AlgImage* src, AlgImage* dst, int32_t kh, int32_t kw) {
  const int32_t w = src->width;
  const int32_t h = src->height;
  const int32_t hw = kw / 2;
  const int32_t hh = kh / 2;
  const auto* s = static_cast<const uint8_t*>(src->data);
  auto* d = static_cast<uint8_t*>(dst->data);
  alg_memset(d, 0, static_cast<size_t>(dst->size));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = hw; x < w - hw; ++x) {
      // The window includes the pixel itself, so the first test merely saves a scan.
      if (s[y * w + x] != 0 || windowHas(s + y * w + x - hw, 1, kw, true)) d[y * w + x] = kSet;
    }
  }
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = hh; y < h - hh; ++y) {
      if (windowHas(d + (y - hh) * w + x, w, kh, true)) d[y * w + x] = kSet;
    }
  }
}
