/*
 * Turns an 8-bit image into the smoothed and sharpened levels of each octave. The image is widened
 * to Q8, doubled and smoothed into a base; buildOctave halves a base into level 0 and derives each
 * further level from the one before. buildSharpenedLevels then combines neighbouring levels, so it
 * must run after buildOctave has set both their pixels and their headers. Only buildBaseImage
 * creates images; the other functions write into buffers supplied by the caller.
 */
#include "features/pyramid.h"

#include "core/fixed_shift.h"
#include "features/smooth_image.h"

namespace {

// Source row or column and its two weights (eighths) for one output index.
struct ResampleTap {
  // First of two adjacent samples; index + 1 is read as well, even when its weight is 0.
  int32_t index;
  uint32_t w0;
  uint32_t w1;
};

ResampleTap resampleTap(int32_t scaleQuarters, int32_t outIndex, int32_t sourceLength) {
  // Maps the output pixel's centre back to the source. When doubling, scaleQuarters is 2: output 1
  // gives t = 2, so index 0 with weights 6 and 2; output 0 gives −2, which floors to index −1 and
  // is clamped below.
  const int32_t t = scaleQuarters * (2 * outIndex + 1) - 4;  // eighths of a source pixel
  ResampleTap tap{shiftRightFloor(t, 3), 8, 0};
  if (tap.index < 0) {
    tap.index = 0;
  } else {
    tap.w1 = static_cast<uint32_t>(t - 8 * tap.index);
    tap.w0 = 8 - tap.w1;
  }
  // At the last sample the pair moves back by one and puts its full weight on the second entry, so
  // index + 1 stays inside the source.
  if (tap.index >= sourceLength - 1) {
    tap = ResampleTap{sourceLength - 2, 0, 8};
  }
  return tap;
}

}  // namespace

void u8ToQ8(const AlgImage* src, AlgImage* dst) {
  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint16_t*>(dst->data);
  for (int32_t i = 0; i < src->size; ++i) out[i] = static_cast<uint16_t>(in[i] << 8);
}

void q8ToU8(const AlgImage* src, AlgImage* dst) {
  const auto* in = static_cast<const uint16_t*>(src->data);
  auto* out = static_cast<uint8_t*>(dst->data);
  for (int32_t i = 0; i < dst->size; ++i) out[i] = static_cast<uint8_t>(in[i] >> 8);
}

void resize2x(const AlgImage* src, AlgImage* dst) {
  const int32_t fx = 4 * src->width / dst->width;
  const int32_t fy = 4 * src->height / dst->height;
  const auto* s = static_cast<const uint16_t*>(src->data);
  auto* d = static_cast<uint16_t*>(dst->data);
  const int32_t sw = src->width;
  for (int32_t j = 0; j < dst->height; ++j) {
    const ResampleTap row = resampleTap(fy, j, src->height);
    const uint16_t* r0 = s + row.index * sw;
    const uint16_t* r1 = r0 + sw;
    for (int32_t i = 0; i < dst->width; ++i) {
      const ResampleTap col = resampleTap(fx, i, src->width);
      const int32_t c0 = col.index;
      // The weight products sum to 64, so 32 rounds the shift by 6 and the sum stays well within
      // 32 bits.
      const uint32_t value = col.w0 * (row.w0 * r0[c0] + row.w1 * r1[c0]) +
                             col.w1 * (row.w1 * r1[c0 + 1] + row.w0 * r0[c0 + 1]) + 32;
      d[j * dst->width + i] = static_cast<uint16_t>(value >> 6);
    }
  }
}

void decimate2(const AlgImage* src, AlgImage* dst) {
  if (src->width < 2 || src->height < 2) return;
  const auto* s = static_cast<const uint16_t*>(src->data);
  auto* d = static_cast<uint16_t*>(dst->data);
  for (int32_t y = 0; y < dst->height; ++y) {
    // Every second source pixel is taken unfiltered, so dst may be at most half of src in each
    // direction.
    for (int32_t x = 0; x < dst->width; ++x) d[y * dst->width + x] = s[2 * y * src->width + 2 * x];
  }
}

void blurWithKernel(const AlgImage* src, AlgImage* dst, int32_t k) {
  smoothImage(src, dst, makePoint(-1, -1), k);
}

AlgImage* buildBaseImage(const AlgImage* img) {
  AlgImage* q = createImage(img->width, img->height, 2);
  AlgImage* up = createImage(2 * img->width, 2 * img->height, 2);
  AlgImage* base = createImage(2 * img->width, 2 * img->height, 2);
  if (q != nullptr && up != nullptr && base != nullptr) {
    u8ToQ8(img, q);
    resize2x(q, up);
    blurWithKernel(up, base, 0);
  } else {
    releaseImageRef(&base);
  }
  releaseImageRef(&q);
  releaseImageRef(&up);
  return base;
}

void blurFirstLevel(AlgImage* base) {
  // Each pass filters the previous result, so the smoothing accumulates.
  for (int32_t k = 1; k <= 3; ++k) blurWithKernel(base, base, k);
}

void buildOctave(const AlgImage* base, AlgImage* const levels[kPyramidLevels]) {
  // The header comes first because decimate2 takes its loop bounds from dst. base is read
  // completely before levels 1 .. 5 are written.
  initImageHeader(levels[0], base->width / 2, base->height / 2, base->elemBytes);
  decimate2(base, levels[0]);
  for (int32_t i = 1; i < kPyramidLevels; ++i) {
    initImageHeader(levels[i], levels[i - 1]->width, levels[i - 1]->height, levels[i - 1]->elemBytes);
    blurWithKernel(levels[i - 1], levels[i], i);
  }
}

void buildSharpenedLevels(AlgImage* const levels[kPyramidLevels],
                          AlgImage* const sharpened[kPyramidLevels]) {
  for (int32_t k = kPyramidLevels - 1; k >= 0; --k) {
    const AlgImage* level = levels[k];
    initImageHeader(sharpened[k], level->width, level->height, 4);
    const auto* current = static_cast<const uint16_t*>(level->data);
    auto* out = static_cast<int32_t*>(sharpened[k]->data);
    const int32_t count = level->width * level->height;
    if (k == 0) {
      for (int32_t i = 0; i < count; ++i) out[i] = current[i];
    } else {
      const auto* finer = static_cast<const uint16_t*>(levels[k - 1]->data);
      // Equals finer + 9 × (finer − current), which can be negative or exceed 16 bits. Values
      // 25600 and 25344 (grey 100 and 99) give 27904, grey 109.
      for (int32_t i = 0; i < count; ++i) out[i] = 10 * int32_t{finer[i]} - 9 * int32_t{current[i]};
    }
  }
}
