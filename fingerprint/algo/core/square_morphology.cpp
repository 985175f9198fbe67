/*
 * Shrinks or grows a 0/255 mask by testing a square window around each pixel, one pass per
 * iteration. Each pass snapshots dst into a zero-bordered canvas, computes every pixel into out,
 * then copies out back to dst as the next pass's input. The border lets the window scan run
 * without bounds tests. Both public wrappers drop the success flag, so a caller that must notice
 * failed allocations calls the shared function directly.
 */
#include "core/square_morphology.h"

#include "core/alg_memory.h"

namespace {

// True when the window of canvas position (cy, cx) holds value; the scan
// stops at the first sample that decides it.
bool windowHolds(const uint8_t* canvas, int32_t canvasCols, int32_t cy, int32_t cx, int32_t half,
                 uint8_t value) {
  for (int32_t dy = -half; dy < half; ++dy) {
    const uint8_t* row = canvas + (cy + dy) * canvasCols + cx;
    for (int32_t dx = -half; dx < half; ++dx) {
      if (row[dx] == value) return true;
    }
  }
  return false;
}

}  // namespace

bool squareMorphology(SquareMorphology operation, const uint8_t* src, uint8_t* dst, int32_t k,
                      int32_t iterations, int32_t rows, int32_t cols) {
  const bool erode = operation == SquareMorphology::kErode;
  const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  // dst is either src itself or a separate buffer.
  if (dst != src) alg_memcpy(dst, src, pixels);
  if (iterations < 1) return true;
  const int32_t canvasRows = rows + k;
  const int32_t canvasCols = cols + k;
  const size_t canvasBytes = static_cast<size_t>(canvasRows) * static_cast<size_t>(canvasCols);
  auto* canvas = static_cast<uint8_t*>(alg_malloc(canvasBytes));
  auto* out = static_cast<uint8_t*>(alg_malloc(pixels));
  if (canvas == nullptr || out == nullptr) {
    // Either pointer may be null here; alg_free accepts that.
    alg_free(canvas);
    alg_free(out);
    return false;
  }
  // With k = 10 and 80 columns, half is 5 and the canvas has 90 columns. Pixel 0 sits at column 5
  // and scans 0 .. 9; pixel 79 sits at 84 and scans 79 .. 88, still inside. With k = 1 half is 0
  // and the window is empty, so 255 pixels survive either operation.
  const int32_t half = k / 2;
  for (int32_t it = 0; it < iterations; ++it) {
    alg_memset(canvas, 0, canvasBytes);
    for (int32_t y = 0; y < rows; ++y) {
      alg_memcpy(canvas + (y + half) * canvasCols + half, dst + y * cols, static_cast<size_t>(cols));
    }
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        const uint8_t pixel = dst[y * cols + x];
        uint8_t result = 0;
        if (erode) {
          // The pixel test comes first, so the window scan is skipped for pixels already decided.
          if (pixel == 255 && !windowHolds(canvas, canvasCols, y + half, x + half, half, 0)) result = 255;
        } else if (pixel == 255 || windowHolds(canvas, canvasCols, y + half, x + half, half, 255)) {
          result = 255;
        }
        out[y * cols + x] = result;
      }
    }
    alg_memcpy(dst, out, pixels);
  }
  alg_free(canvas);
  alg_free(out);
  return true;
}

void erodeSquare(const uint8_t* src, uint8_t* dst, int32_t k, int32_t iterations, int32_t rows,
                 int32_t cols) {
  squareMorphology(SquareMorphology::kErode, src, dst, k, iterations, rows, cols);
}

void dilateSquare(const uint8_t* src, uint8_t* dst, int32_t k, int32_t iterations, int32_t rows,
                  int32_t cols) {
  squareMorphology(SquareMorphology::kDilate, src, dst, k, iterations, rows, cols);
}
