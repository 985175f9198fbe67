// AlgImage, the library's one record for every image, mask, buffer and
// geometric transform, with its create, copy and release operations and the
// 3 × 3 fixed-point affine toolkit.
//
// Transforms are AlgImage records of width 3, height 3, elemBytes 4: nine
// signed 32-bit values in row order (a, b, tx), (c, d, ty), (0, 0, 1), with
// a to d in Q8 (256 = 1.0) and tx, ty in 1/256 pixel. For integer pixel
// coordinates x′ = (a·x + b·y + tx) / 256; for Q8 keypoint positions
// X′ = (a·X + b·Y) / 256 + tx. A transform between two views maps the first
// view's coordinates into the second's. Every rounding step below is part of
// the result: stored templates hold transforms computed with them.
#ifndef FINGERPRINT_ALGO_CORE_ALG_IMAGE_H_
#define FINGERPRINT_ALGO_CORE_ALG_IMAGE_H_

#include <cstdint>

struct AlgImage {
  int32_t width;      // elements per row
  int32_t height;     // rows
  int32_t step;       // bytes per row = width × elemBytes
  int32_t size;       // bytes of data = width × height × elemBytes
  int32_t elemBytes;  // 1, 2 or 4
  void* data;         // size bytes, rows without gaps; owned by the record
};

// Index of the transform element (row 2, column 2) that composition uses as
// its Q8 one.
inline constexpr int32_t kTransformCorner = 8;

// A new record with its header filled and size bytes of uninitialised data.
// Returns null (nothing kept) when memory is exhausted. The caller owns it;
// release with releaseImage or releaseImageRef.
AlgImage* createImage(int32_t width, int32_t height, int32_t elemBytes);

// Fills img's header for the given shape; data is not touched.
void initImageHeader(AlgImage* img, int32_t width, int32_t height, int32_t elemBytes);

// Frees img's data, then img. img must not be null.
void releaseImage(AlgImage* img);

// When ref and *ref are not null: frees the data and the record and sets
// *ref to null. Otherwise does nothing, so releasing twice is harmless.
void releaseImageRef(AlgImage** ref);

// Makes dst a copy of src (header and src->size data bytes). dst keeps its
// buffer when the element sizes agree and the buffer holds src->size bytes;
// otherwise it gets a new buffer of src->size bytes (when that allocation
// fails dst is left unchanged). src null: nothing happens. dst must exist.
void copyImage(const AlgImage* src, AlgImage* dst);

// C = A × B, so C maps first by B, then by A. All three are 3 × 3
// transforms; products 32 × 32 → 64 bits, each sum shifted right by 8 with
// floor, low 32 bits kept. Element 8 of A and B is 256 during the product
// and 1 in A, B and C afterwards. C may be A or B. C null: nothing happens.
void multiplyTransform(AlgImage* A, AlgImage* B, AlgImage* C);

// R = T⁻¹ for 3 × 3 transforms, 64-bit divisions truncating toward zero by
// det = a·d − b·c (32-bit), or by 1 when det is 0. R's bottom row is 0, 0
// and 1 for an invertible T (0 for a singular one). R may be T.
void invertTransform(const AlgImage* T, AlgImage* R);

// The affine transform mapping the three src points onto the three dst
// points (signed 32-bit, Q8 positions in practice). Writes its first two
// rows (a, b, tx, c, d, ty) to out; the caller sets the bottom row. A
// degenerate (collinear) triple gives 536,870,911 for the affected row's
// linear coefficients, which isTransformPlausible rejects.
void solveAffine3(int32_t out[6], const int32_t src[3][2], const int32_t dst[3][2]);

// Maps the integer pixel p by T and writes the result, rounded to the
// nearest pixel with halves upwards, to out (out may be p). 32-bit
// arithmetic wrapping on overflow.
void mapPoint(const int32_t p[2], int32_t out[2], const AlgImage* T);

// n / m rounded with halves away from zero for m > 0 (half = m >> 1 with
// floor, added or subtracted by the sign of the 32-bit product n·m).
// Returns −1 when m is 0.
int32_t roundDiv(int32_t n, int32_t m);

// Fills dst (dstHeight rows of dstWidth bytes) with src (srcHeight rows of
// srcWidth bytes) transformed by T, so dst(x, y) = src(T⁻¹(x, y)), by
// bilinear interpolation in Q10. Source positions outside src read the
// value of dst's first byte as found on entry (callers clear dst first).
void warpImage(const uint8_t* src, uint8_t* dst, const AlgImage* T, int32_t srcHeight,
               int32_t srcWidth, int32_t dstHeight, int32_t dstWidth);

// 1 when T's linear part scales every direction by a factor between about
// 0.8 and 1.25 (both eigenvalues of A·Aᵀ within 164 .. 400 in Q8), else 0.
int32_t isTransformPlausible(const AlgImage* T);

#endif  // FINGERPRINT_ALGO_CORE_ALG_IMAGE_H_
