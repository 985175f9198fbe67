// Pixel gradients of the sharpened images and their per-pixel cache.
#include "features/descriptor.h"
#include "core/fixed_point.h"

namespace {

// Q12 with saturation; beyond ±2^19 the scaled value would leave 32 bits.
int32_t toQ12Saturated(int32_t v) {
  if (v >= 524288) return 2147479552;
  if (v < -524288) return INT32_MIN;
  return v * 4096;
}

}  // namespace

int16_t gradientAt(const AlgImage* image, int32_t x, int32_t y, int32_t* magnitude, int16_t* angle) {
  const auto* pixels = static_cast<const int32_t*>(image->data);
  const int32_t w = image->width;
  int32_t dx = toQ12Saturated(pixels[y * w + x + 1] - pixels[y * w + x - 1]);
  const int32_t dy = toQ12Saturated(pixels[(y + 1) * w + x] - pixels[(y - 1) * w + x]);
  const int16_t phi = atan2Q12(&dy, &dx);
  const int32_t length = dx >> 12;  // atan2Q12 leaves a non-negative length in dx
  *magnitude = length > kMaxGradientMagnitude ? kMaxGradientMagnitude : length;
  *angle = phi;
  return phi;
}

void cachedGradient(const AlgImage* image, int32_t x, int32_t y, AlgImage* doneFlags,
                    AlgImage* angleCache, AlgImage* magnitudeCache, int32_t* magnitude, int16_t* angle) {
  const int32_t at = y * image->width + x;
  auto* done = static_cast<uint8_t*>(doneFlags->data);
  auto* angles = static_cast<int16_t*>(angleCache->data);
  auto* magnitudes = static_cast<int32_t*>(magnitudeCache->data);
  if (done[at] == 0) {
    gradientAt(image, x, y, &magnitudes[at], &angles[at]);
    done[at] = 1;
  }
  *magnitude = magnitudes[at];
  *angle = angles[at];
}
