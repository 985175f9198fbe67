// Bilinear warp of an 8-bit image by the inverse of a transform, in Q10.
#include "core/alg_image.h"
#include "core/fixed_shift.h"
#include "core/q_format.h"
#include "core/wrap32.h"

// Walks the destination and maps each pixel back into the source. T holds a, b, tx, c, d, ty in
// Q8: the identity, 256 on the diagonal, gives ia = 256 * 262144 / 65536 = 1024, one pixel in Q10.
void warpImage(const uint8_t* src, uint8_t* dst, const AlgImage* T, int32_t srcHeight,
               int32_t srcWidth, int32_t dstHeight, int32_t dstWidth) {
  // The caller passes the background in dst[0]; it must be read before the loop overwrites it.
  const uint32_t fill = dst[0];
  const auto* t = static_cast<const int32_t*>(T->data);
  const int64_t a = t[0], b = t[1], tx = t[2], c = t[3], d = t[4], ty = t[5];
  const int32_t det32 = wrapSub32(wrapMul32(t[0], t[4]), wrapMul32(t[1], t[3]));
  const int64_t divisor = det32 == 0 ? 1 : det32;

  // Inverse coefficients and offsets in Q10; computed once, the loop only adds.
  const int64_t ia = d * 262144 / divisor;
  const int64_t ib = -b * 262144 / divisor;
  const int64_t ic = -c * 262144 / divisor;
  const int64_t id = a * 262144 / divisor;
  // Shifted as unsigned because the sum may be negative.
  const auto ix = static_cast<int64_t>(static_cast<uint64_t>(b * ty - tx * d) << 10) / divisor;
  const auto iy = static_cast<int64_t>(static_cast<uint64_t>(c * tx - a * ty) << 10) / divisor;

  const auto sample = [&](int64_t column, int64_t row) -> uint32_t {
    if (column < 0 || column >= srcWidth || row < 0 || row >= srcHeight) return fill;
    return src[row * srcWidth + column];
  };

  int64_t rowX = ix;
  int64_t rowY = iy;
  for (int32_t y = 0; y < dstHeight; ++y) {
    int64_t sx = rowX;
    int64_t sy = rowY;
    uint8_t* out = dst + int64_t{y} * dstWidth;
    for (int32_t x = 0; x < dstWidth; ++x) {
      // Floor, not truncation: sx = -1 gives x0 = -1 and fx = 1023, keeping the fraction within 0
      // to 1023.
      const int64_t x0 = shiftRightFloor(sx, 10);
      const int64_t y0 = shiftRightFloor(sy, 10);
      const auto fx = static_cast<uint32_t>(sx - kOneQ10 * x0);
      const auto fy = static_cast<uint32_t>(sy - kOneQ10 * y0);
      const uint32_t value = sample(x0, y0) * (kOneQ10 - fx) * (kOneQ10 - fy) +
                             sample(x0 + 1, y0) * fx * (kOneQ10 - fy) +
                             sample(x0, y0 + 1) * (kOneQ10 - fx) * fy + sample(x0 + 1, y0 + 1) * fx * fy +
                             (1u << 19);
      // The weights sum to 2^20 and the added 2^19 rounds: 10 and 21 at fx = 512, fy = 0 give 16.
      out[x] = static_cast<uint8_t>(value >> 20);
      sx += ia;
      sy += ic;
    }
    rowX += ib;
    rowY += id;
  }
}
