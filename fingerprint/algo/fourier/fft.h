// Radix-2 complex FFTs of 128, 64 and 32 points in 32-bit integers.
//
// Decimation in frequency over natural-order input: each stage s (block
// length L = N >> s) turns x = A[b + j], y = A[b + L/2 + j] into
// B[b + j] = x + y and B[b + L/2 + j] = ((x − y) × w) / 256 with the Q8
// twiddle w = cos[j << s] + i·sin[j << s], each part of the product
// truncated toward zero; the last stage leaves the spectrum in bit-reversed
// order and the output reads it back into natural order. The sine tables
// hold −sin, so the transform is the forward DFT Σ x[n]·e^(−2πi nk/N).
//
// Formats: input and output are plain signed 32-bit integers; there is no
// per-stage scaling, so the output is the DFT of the input (bin 0 = the sum)
// up to the Q8 truncation of each twiddle product. Sums and products wrap
// modulo 2^32 (two's complement) instead of widening: inputs must stay below
// 2^31 / (N × 256) in magnitude for the twiddle products never to wrap
// (8-bit samples scaled by 256 do).
//
// Each size is bound to its own twiddle tables, which are constant data used
// exactly as listed in fft.cpp (including their irregular entries), so the
// three sizes are not rescaled copies of one table.
#ifndef FINGERPRINT_ALGO_FOURIER_FFT_H_
#define FINGERPRINT_ALGO_FOURIER_FFT_H_

#include <cstdint>

// Q8 twiddle tables, N / 2 entries each, indexed by t = 0 .. N/2 − 1:
// cos ≈ 256·cos(2πt/N), sin ≈ −256·sin(2πt/N).
extern const int32_t kFftCos128Q8[64];
extern const int32_t kFftSin128Q8[64];
extern const int32_t kFftCos64Q8[32];
extern const int32_t kFftSin64Q8[32];
extern const int32_t kFftCos32Q8[16];
extern const int32_t kFftSin32Q8[16];

// Forward DFT of 128 (log2n = 7), 64 (log2n = 6) or 32 (log2n = 5) complex
// values. inRe/inIm are read completely before outRe/outIm are written, so
// the outputs may be the inputs. Working memory: four N × 1 32-bit images
// from the memory hooks, released before returning; when they cannot be
// allocated the outputs are set to 0.
void fft128(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
            int32_t log2n);
void fft64(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
           int32_t log2n);
void fft32(const int32_t* inRe, const int32_t* inIm, int32_t* outRe, int32_t* outIm,
           int32_t log2n);

// The transform behind the three above, for callers that must know whether
// it ran: points (128, 64 or 32) selects the tables, log2n is its log2.
// Returns false, with the outputs set to 0, when working memory cannot be
// allocated or points/log2n do not name one of the three transforms.
bool fftTransform(int32_t points, const int32_t* inRe, const int32_t* inIm, int32_t* outRe,
                  int32_t* outIm, int32_t log2n);

#endif  // FINGERPRINT_ALGO_FOURIER_FFT_H_
