/*
 * Estimates how much of an image has strong local gradients. The pixels are smoothed in Q8,
 * reduced to 8 bits and differentiated along both axes; the combined energy is smoothed again and
 * counted against a threshold. Working images are reused in place, so each stage depends on the
 * one before it, and a failure in either smoothing step leaves the share at 0.
 */
#include "quality/foreground_share.h"

#include "core/q_format.h"
#include "quality/mirror_smoothing.h"
#include "quality/sobel_gradient.h"

namespace {

constexpr int32_t kStrongEnergy = 30720;  // counted when above

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

void u8ToQ8ByColumn(const AlgImage* src, AlgImage* dst) {
  const int32_t w = src->width & 255;
  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint16_t*>(dst->data);
  for (int32_t x = 0; x < w; ++x) {
    for (int32_t y = 0; y < src->height; ++y) out[y * w + x] = static_cast<uint16_t>(in[y * w + x] << 8);
  }
}

bool foregroundShare(const AlgImage* image, int32_t* share) {
  *share = 0;
  const int32_t w = image->width;
  const int32_t h = image->height;
  AlgImage* q8 = createImage(w, h, 2);
  AlgImage* grey = createImage(w, h, 1);
  AlgImage* gx = createImage(w, h, 4);
  AlgImage* gy = createImage(w, h, 4);
  bool ok = q8 != nullptr && grey != nullptr && gx != nullptr && gy != nullptr;
  if (ok) {
    u8ToQ8ByColumn(image, q8);
    ok = smooth5Tap(static_cast<uint16_t*>(q8->data), h, w);
  }
  if (ok) {
    const auto* t = static_cast<const uint16_t*>(q8->data);
    auto* g = static_cast<uint8_t*>(grey->data);
    for (int32_t i = 0; i < w * h; ++i) g[i] = static_cast<uint8_t>(t[i] >> 8);
    gradientXY(grey, gx, kGradientAlongX);
    gradientXY(grey, gy, kGradientAlongY);
    // The energy image replaces gx.
    auto* e = static_cast<int32_t*>(gx->data);
    const auto* dy = static_cast<const int32_t*>(gy->data);
    // Each gx value is read before its energy overwrites it. For gx = 200 and gy = −100 the energy
    // is (50 + 100) × 256 = 38400, above the threshold, which corresponds to a half-sum of 120.
    for (int32_t i = 0; i < w * h; ++i) e[i] = ((magnitude(dy[i]) >> 1) + (magnitude(e[i]) >> 1)) * 256;
    ok = tableSmooth(e, h, w);
    if (ok) {
      // Kept in 64 bits because the Q16 scaling of 32768 or more strong pixels would not fit in
      // 32.
      int64_t strong = 0;
      for (int32_t i = 0; i < w * h; ++i) strong += e[i] > kStrongEnergy ? 1 : 0;
      *share = static_cast<int32_t>((strong * kOneQ16) / (static_cast<int64_t>(w) * h));
    }
  }
  releaseImageRef(&q8);
  releaseImageRef(&grey);
  releaseImageRef(&gx);
  releaseImageRef(&gy);
  return ok;
}
