/*
 * Turns 128, 64 or 32 complex integers into their spectrum with constant tables and wrapping
 * 32-bit arithmetic. The three sized entry points forward to one shared routine, which picks a
 * table pair by size, copies the input into scratch images and runs one butterfly pass per index
 * bit. Each pass reads one pair of buffers and writes the other, then the pairs trade places. The
 * caller's arrays receive results only in the final reordering, or zeros when log2n does not match
 * or scratch memory is missing.
 */
#include "fourier/fft.h"

#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "core/fixed_shift.h"
#include "core/wrap32.h"

// 128 points: 256·cos and −256·sin truncated toward zero, except sine entry
// 32, which is −255 rather than −256.
const int32_t kFftCos128Q8[64] = {
    256,  255,  254,  253,  251,  248,  244,  241,  236,  231,  225,  219,  212,
    205,  197,  189,  181,  171,  162,  152,  142,  131,  120,  109,  97,   86,
    74,   62,   49,   37,   25,   12,   0,    -12,  -25,  -37,  -49,  -62,  -74,
    -86,  -97,  -109, -120, -131, -142, -152, -162, -171, -181, -189, -197, -205,
    -212, -219, -225, -231, -236, -241, -244, -248, -251, -253, -254, -255};
// At t = 32 the cosine is 0, so dRe = 256 yields −255 in the imaginary part; changing that entry
// to −256 would change 128-point results.
const int32_t kFftSin128Q8[64] = {
    0,    -12,  -25,  -37,  -49,  -62,  -74,  -86,  -97,  -109, -120, -131, -142,
    -152, -162, -171, -181, -189, -197, -205, -212, -219, -225, -231, -236, -241,
    -244, -248, -251, -253, -254, -255, -255, -255, -254, -253, -251, -248, -244,
    -241, -236, -231, -225, -219, -212, -205, -197, -189, -181, -171, -162, -152,
    -142, -131, -120, -109, -97,  -86,  -74,  -62,  -49,  -37,  -25,  -12};

// 64 points: 256·cos and −256·sin rounded to nearest.
const int32_t kFftCos64Q8[32] = {256,  255,  251,  245,  237,  226,  213,  198,  181,  162,  142,
                                 121,  98,   74,   50,   25,   0,    -25,  -50,  -74,  -98,  -121,
                                 -142, -162, -181, -198, -213, -226, -237, -245, -251, -255};
const int32_t kFftSin64Q8[32] = {0,    -25,  -50,  -74,  -98,  -121, -142, -162, -181, -198, -213,
                                 -226, -237, -245, -251, -255, -256, -255, -251, -245, -237, -226,
                                 -213, -198, -181, -162, -142, -121, -98,  -74,  -50,  -25};

// 32 points: fixed values, not mirror images of each other: cosine entries
// 4 and 12 are ±182 where sine entries 4 and 12 are −181, and cosine entries
// 2 and 14 are ±237 where sine entries 6 and 10 are −236.
const int32_t kFftCos32Q8[16] = {256, 251, 237, 213, 182, 142, 98,   50,
                                 0,   -50, -98, -142, -182, -213, -237, -251};
const int32_t kFftSin32Q8[16] = {0,    -50,  -98,  -142, -181, -213, -236, -251,
                                 -256, -251, -236, -213, -181, -142, -98,  -50};

namespace {

struct TwiddleTables {
  const int32_t* cos;
  const int32_t* sin;
  // The one log2n accepted for this size, hence also the number of passes.
  int32_t log2n;
};

bool tablesFor(int32_t points, TwiddleTables* tables) {
  switch (points) {
    case 128: *tables = {kFftCos128Q8, kFftSin128Q8, 7}; return true;
    case 64: *tables = {kFftCos64Q8, kFftSin64Q8, 6}; return true;
    case 32: *tables = {kFftCos32Q8, kFftSin32Q8, 5}; return true;
    default: return false;
  }
}

// Shifts the low bits out of k and into r, lowest first: k = 6 (00110) with 5 bits gives 01100 =
// 12. Applying it twice returns k.
int32_t bitReverse(int32_t k, int32_t bits) {
  int32_t r = 0;
  for (int32_t i = 0; i < bits; ++i) {
    r = (r << 1) | ((k >> i) & 1);
  }
  return r;
}

}  // namespace

bool fftTransform(int32_t points, const int32_t* inRe, const int32_t* inIm, int32_t* outRe,
                  int32_t* outIm, int32_t log2n) {
  TwiddleTables tables{};
  if (!tablesFor(points, &tables)) return false;
  const int32_t n = points;
  AlgImage* aRe = nullptr;
  AlgImage* aIm = nullptr;
  AlgImage* bRe = nullptr;
  AlgImage* bIm = nullptr;
  // A mismatched log2n skips allocation and joins the out-of-memory path below.
  bool ok = log2n == tables.log2n;
  if (ok) {
    aRe = createImage(n, 1, 4);
    aIm = createImage(n, 1, 4);
    bRe = createImage(n, 1, 4);
    bIm = createImage(n, 1, 4);
    ok = aRe != nullptr && aIm != nullptr && bRe != nullptr && bIm != nullptr;
  }
  if (!ok) {
    releaseImageRef(&aRe);
    releaseImageRef(&aIm);
    releaseImageRef(&bRe);
    releaseImageRef(&bIm);
    // For an in-place call this also wipes the input, so a caller that wants to retry needs its
    // own copy.
    alg_memset(outRe, 0, static_cast<size_t>(n) * sizeof(int32_t));
    alg_memset(outIm, 0, static_cast<size_t>(n) * sizeof(int32_t));
    return false;
  }

  auto* xRe = static_cast<int32_t*>(aRe->data);
  auto* xIm = static_cast<int32_t*>(aIm->data);
  auto* yRe = static_cast<int32_t*>(bRe->data);
  auto* yIm = static_cast<int32_t*>(bIm->data);
  // Reading the whole input first lets the caller transform in place.
  alg_memcpy(xRe, inRe, static_cast<size_t>(n) * sizeof(int32_t));
  alg_memcpy(xIm, inIm, static_cast<size_t>(n) * sizeof(int32_t));

  for (int32_t s = 0; s < log2n; ++s) {
    const int32_t length = n >> s;
    const int32_t half = length / 2;
    for (int32_t b = 0; b < n; b += length) {
      for (int32_t j = 0; j < half; ++j) {
        // Shorter blocks step through the same table in strides of 2^s: for 128 points at s = 2, j
        // runs 0..15 and t is 0, 4, .. 60, inside the 64 entries.
        const int32_t t = j << s;
        const int32_t c = tables.cos[t];
        const int32_t sn = tables.sin[t];
        const int32_t top = b + j;
        const int32_t bottom = b + half + j;
        const int32_t dRe = wrapSub32(xRe[top], xRe[bottom]);
        const int32_t dIm = wrapSub32(xIm[top], xIm[bottom]);
        yRe[top] = wrapAdd32(xRe[top], xRe[bottom]);
        yIm[top] = wrapAdd32(xIm[top], xIm[bottom]);
        // Q8 twiddle product, wrapping in 32 bits; /256 truncates toward zero.
        yRe[bottom] = shiftRightTowardZero(wrapSub32(wrapMul32(c, dRe), wrapMul32(sn, dIm)), 8);
        yIm[bottom] = shiftRightTowardZero(wrapAdd32(wrapMul32(sn, dRe), wrapMul32(c, dIm)), 8);
      }
    }
    // After the swap x holds the newest stage. Only these raw pointers move; the image handles
    // stay put for the releases at the end.
    int32_t* swap = xRe;
    xRe = yRe;
    yRe = swap;
    swap = xIm;
    xIm = yIm;
    yIm = swap;
  }

  // Reads through x because the final stage sits in the b images after 5 or 7 passes but in the a
  // images after 6.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t from = bitReverse(k, log2n);
    outRe[k] = xRe[from];
    outIm[k] = xIm[from];
  }
  releaseImageRef(&aRe);
  releaseImageRef(&aIm);
  releaseImageRef(&bRe);
  releaseImageRef(&bIm);
  return true;
}

// Drops the success flag, so a failed run shows only as an all-zero spectrum.
void fft128(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
            int32_t log2n) {
  fftTransform(128, inRe, inIm, outRe, outIm, log2n);
}

void fft64(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
           int32_t log2n) {
  fftTransform(64, inRe, inIm, outRe, outIm, log2n);
}

// Needs log2n = 5; another value gives 32 zeros in each output.
void fft32(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
           int32_t log2n) {
  fftTransform(32, inRe, inIm, outRe, outIm, log2n);
}
