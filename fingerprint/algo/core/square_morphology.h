// Erosion and dilation of two-level byte masks (0 and 255) with a k × k
// square.
//
// The window of pixel (y, x) covers rows y − k/2 .. y + k/2 − 1 and columns
// x − k/2 .. x + k/2 − 1 (k = 10 spans offsets −5 .. +4; an odd k gives a
// (k − 1)-wide window). Samples outside the image count
// as 0, so erosion eats into a mask that touches the border (k/2 pixels on
// the top and left, k/2 − 1 on the bottom and right, per iteration).
//
// dst may be src. iterations < 1 only copies src to dst. Each iteration
// works on a zero-bordered (rows + k) × (cols + k) canvas and a rows × cols
// output buffer from the memory hooks, released before returning; when they
// cannot be allocated dst is left as the copy of src.
#ifndef FINGERPRINT_ALGO_CORE_SQUARE_MORPHOLOGY_H_
#define FINGERPRINT_ALGO_CORE_SQUARE_MORPHOLOGY_H_

#include <cstdint>

// A 255 pixel stays 255 unless its window holds a 0; any other pixel
// becomes 0.
void erodeSquare(const uint8_t* src, uint8_t* dst, int32_t k, int32_t iterations, int32_t rows,
                 int32_t cols);

// A 255 pixel stays 255; any other pixel becomes 255 when its window holds
// a 255, else 0.
void dilateSquare(const uint8_t* src, uint8_t* dst, int32_t k, int32_t iterations, int32_t rows,
                  int32_t cols);

// The operation behind both, reporting whether its working memory was
// available (false: dst holds the copy of src).
enum class SquareMorphology { kErode, kDilate };
bool squareMorphology(SquareMorphology operation, const uint8_t* src, uint8_t* dst, int32_t k,
                      int32_t iterations, int32_t rows, int32_t cols);

#endif  // FINGERPRINT_ALGO_CORE_SQUARE_MORPHOLOGY_H_
