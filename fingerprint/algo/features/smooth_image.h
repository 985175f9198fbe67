// Separable smoothing of 16-bit images with one of eleven fixed Q16 kernels.
//
// D = V(H(S)): a horizontal pass, then a vertical pass, each
// floor(Σ K[j] × sample / 65536) in unsigned 32-bit arithmetic with
// reflect-101 borders (row −1 is row 1) and no rounding offset; the
// horizontal truncation happens before the vertical pass. With 16-bit
// samples and kernel sums of at most 65536 no sum leaves 32 bits and every
// output fits 16 bits. Kernel sums below 65536 darken a flat image slightly.
//
// The passes stream the image row by row through a ring of n + 3
// horizontally filtered rows (n the kernel length), so an output row is
// written only after every source row it depends on has been read: the
// destination may be the source itself.
#ifndef FINGERPRINT_ALGO_FEATURES_SMOOTH_IMAGE_H_
#define FINGERPRINT_ALGO_FEATURES_SMOOTH_IMAGE_H_

#include <cstdint>

#include "core/alg_image.h"

inline constexpr int32_t kSmoothingKernelCount = 11;
inline constexpr int32_t kSmoothingKernelWords = 30;

// Word 0 of each entry is the odd length n, words 1 .. n the symmetric Q16
// coefficients, the rest 0. Kernels 0 to 5 are Gaussians of σ 0.66 to 2.32
// (scale space), 6 the 3-box, 7 a Gaussian of σ 0.96 (frames), 8 the 15-box,
// 9 and 10 Gaussians of σ 1.20 and 0.46.
extern const int32_t kSmoothingKernelsQ16[kSmoothingKernelCount][kSmoothingKernelWords];

inline constexpr int32_t kBoxKernel3 = 6;
inline constexpr int32_t kFrameKernel = 7;

// A pair of signed 32-bit values, used as a point or a size; (−1, −1) as a
// kernel size means "the kernel's own length".
struct AlgPoint {
  int32_t x;
  int32_t y;
};

AlgPoint makePoint(int32_t x, int32_t y);

// Reflect-101 border index: p inside [0, len) unchanged; otherwise mirrored
// about the edge samples (−1 → 1, len → len − 2) until it falls inside; 0
// when len is 1.
int32_t borderInterpolate(int32_t p, int32_t len);

// Smooths src (element size 2) into dst's existing data buffer, which must
// hold src->width × src->height samples; dst may be src. Sets dst's width,
// height and step (2 × width); its size is not touched. size is ignored
// (callers pass makePoint(−1, −1)); kernelIndex is 0 to 10. Working memory
// comes from the hooks and is released before returning. Returns false,
// leaving dst's data unchanged, when it cannot be obtained.
bool smoothImage(const AlgImage* src, AlgImage* dst, AlgPoint size, int32_t kernelIndex);

// smoothImage with the 3-box (kernel 6).
void boxBlur3(const AlgImage* src, AlgImage* dst);

// smoothImage with kernel 7; the same result.
bool smoothImageFixed(const AlgImage* src, AlgImage* dst);

#endif  // FINGERPRINT_ALGO_FEATURES_SMOOTH_IMAGE_H_
