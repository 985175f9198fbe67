// Two-dimensional magnitude spectra of 8-bit images and the measures taken
// from them: two band energies of a 128 × 128 spectrum for image quality, and
// one normalised mid-band level of a 64 × 64 or 32 × 32 spectrum for the
// finger-detection checks.
//
// All three build the spectrum the same way: the image is zero-padded on the
// bottom and right to N × N, its rows are taken in reverse order and scaled
// by 256 (Q8 samples), every row and then every column goes through the
// N-point FFT of fft.h, and the magnitudes are placed centred:
// F[k][l] (horizontal frequency k, vertical l) goes to row N − 1 − shift(l),
// column shift(k), with shift(k) = k ± N/2. The zero-frequency term so lands
// at row N/2 − 1, column N/2. The row transforms of 8-bit input never wrap;
// the column transforms start from row spectra up to N × 65280 and do wrap
// for bright images (a uniform 255 image already does), as the butterflies'
// 32-bit arithmetic defines.
//
// Working memory (an N × N byte copy, four N × N 32-bit planes and the
// magnitude image) comes from the memory hooks and is released before each
// function returns. When memory runs out the outputs are 0.
#ifndef FINGERPRINT_ALGO_FOURIER_FOURIER_MEASURES_H_
#define FINGERPRINT_ALGO_FOURIER_FOURIER_MEASURES_H_

#include <cstdint>

#include "core/alg_image.h"

// 128-point spectrum of image (8-bit, rows width bytes apart, width and
// height at most 128; larger values are clipped to 128, 0 copies nothing).
// Magnitude = isqrt32(low 32 bits of ((re² + im²) >> 16)) >> 8: re² + im²
// is formed in 64 bits, and dropping its bits above 48 before the root is
// part of the measure. Writes two unsigned 32-bit sums (wrapping):
// *ringSum = the 15 × 15 block of rows 57..71, columns 58..72 without row 64
// and column 65 (196 magnitudes, the zero-frequency term among them);
// *axisSum = columns 64..66 over rows 0..39 and 88..127 plus rows 63..65
// over columns 0..39 and 88..127 (480 magnitudes). Returns false, with both
// sums 0, when working memory cannot be obtained.
bool spectrum128(const AlgImage* image, int32_t width, int32_t height, uint32_t* ringSum,
                 uint32_t* axisSum);

// 64-point measure of the top-left 64 × 64 pixels of image (8-bit, rows
// width bytes apart; height is not used). Magnitude = sqrtCordic64(re² + im²)
// in 64 bits (about 256 × |F|). Each magnitude of the disc
// (r − 31)² + (c − 32)² ≤ 196 outside row 31 and column 32 (556 points) is
// normalised to 0..255000 by ((M − min) × 255000) / (max − min) over the
// whole spectrum (64-bit, truncating; 0 when max = min); *measure is their
// mean, truncated. Returns false, with *measure 0, when working memory
// cannot be obtained, so that a caller never takes that 0 for a measure.
bool spectrum64(const AlgImage* image, int32_t width, int32_t height, int32_t* measure);

// 32-point measure of the top-left 32 × 32 pixels, like spectrum64 but over
// the ring 9 ≤ (r − 15)² + (c − 16)² ≤ 64 outside row 15 and column 16
// (148 points). Returns false, with *measure 0, like spectrum64.
bool spectrum32(const AlgImage* image, int32_t width, int32_t height, int32_t* measure);

// spectrum64 / spectrum32 with the low byte of image's width and height (the
// width being the row step: an image 256 or more pixels wide is read with
// the step width & 255, always inside its first 64 or 32 rows), with their
// result.
bool spectrum64Measure(const AlgImage* image, int32_t* measure);
bool spectrum32Measure(const AlgImage* image, int32_t* measure);

#endif  // FINGERPRINT_ALGO_FOURIER_FOURIER_MEASURES_H_
