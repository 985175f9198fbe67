// Scale-space pyramid for keypoint detection: a base image at twice the
// input resolution and, per octave, six progressively smoothed 16-bit levels
// and six 32-bit sharpened images.
//
// Pixel values are Q8 (grey × 256) in unsigned 16-bit elements. Level 0 of
// an octave is the decimated base, level i (1 .. 5) is level i − 1 smoothed
// with kernel i. Sharpened image 0 is level 0 widened to signed 32 bits,
// image k (1 .. 5) is 10 × level(k − 1) − 9 × level(k). The level and
// sharpened images are allocated once at the input size and only their
// headers shrink for later octaves (80, 40, 20 and 10 px for an 80 px input).
// Allocation failures are not reported here: the driver allocates and
// checks every image before calling these.
#ifndef FINGERPRINT_ALGO_FEATURES_PYRAMID_H_
#define FINGERPRINT_ALGO_FEATURES_PYRAMID_H_

#include <cstdint>

#include "core/alg_image.h"

inline constexpr int32_t kPyramidLevels = 6;
inline constexpr int32_t kPyramidOctaves = 4;

// dst[i] = src[i] × 256 for each of src's elements (8-bit → 16-bit Q8).
void u8ToQ8(const AlgImage* src, AlgImage* dst);

// dst[i] = src[i] >> 8 for each of dst's elements (16-bit Q8 → 8-bit).
void q8ToU8(const AlgImage* src, AlgImage* dst);

// Bilinear resampling of 16-bit src (at least 2 × 2) into dst's size, with
// weights in eighths of a pixel and a rounding term: doubling copies the
// outer rows and columns and blends the others 6:2 or 2:6.
void resize2x(const AlgImage* src, AlgImage* dst);

// dst[y][x] = src[2y][2x] for every pixel of dst; nothing when src is
// narrower or lower than 2 pixels.
void decimate2(const AlgImage* src, AlgImage* dst);

// smoothImage with kernel k; dst may be src.
void blurWithKernel(const AlgImage* src, AlgImage* dst, int32_t k);

// A new 16-bit image of twice img's size: img in Q8, doubled and smoothed
// with kernel 0. Returns null when memory is exhausted; the caller owns it.
AlgImage* buildBaseImage(const AlgImage* img);

// Smooths base in place with kernels 1, 2 and 3, in that order.
void blurFirstLevel(AlgImage* base);

// Fills the six levels of the next octave from base (halved into level 0).
void buildOctave(const AlgImage* base, AlgImage* const levels[kPyramidLevels]);

// Fills the six sharpened images from the levels (headers included).
void buildSharpenedLevels(AlgImage* const levels[kPyramidLevels],
                          AlgImage* const sharpened[kPyramidLevels]);

#endif  // FINGERPRINT_ALGO_FEATURES_PYRAMID_H_
