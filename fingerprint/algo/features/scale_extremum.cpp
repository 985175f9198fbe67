// Extremum test, scale-space derivatives and sub-pixel localisation.
#include "core/fixed_shift.h"
#include "features/keypoints.h"

namespace {

// Contrast floor: 2^15 × the interpolated difference must exceed this (655 in Q8).
constexpr int64_t kContrastFloor = 21463039;
// Limits the search: if the fifth evaluation still asks for a move, the candidate is rejected.
constexpr int32_t kMaxRefinements = 5;
constexpr int32_t kHalfStepQ12 = 2048;
// Components whose quotient would need 9 more bits than the determinant.
constexpr int32_t kTooFarOffset = 268435455;
// 1.2 in Q16.
constexpr uint64_t kBaseSigmaQ16 = 78643;

// D_s(x, y) = level s + 1 − level s.
int32_t difference(AlgImage* const levels[kPyramidLevels], int32_t s, int32_t x, int32_t y) {
  // One index serves both levels because they share a size within an octave. s must be 0 .. 4, as
  // level s + 1 is read.
  const int32_t at = y * levels[s]->width + x;
  return int32_t{static_cast<const uint16_t*>(levels[s + 1]->data)[at]} -
         int32_t{static_cast<const uint16_t*>(levels[s]->data)[at]};
}

// Length of |v| in bits, 0 for 0; negating as unsigned also covers the most negative value.
int32_t significantBits(int64_t v) {
  uint64_t magnitude = v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int32_t bits = 0;
  for (; magnitude != 0; magnitude >>= 1) ++bits;
  return bits;
}

// Returns numerator / det in Q12, truncated toward zero; det must not be 0. When needed, both are
// shifted by the same amount, which nearly keeps their ratio and leaves the numerator small enough
// to multiply by 4096.
int32_t offsetComponent(int64_t numerator, int64_t det) {
  const int32_t numeratorBits = significantBits(numerator);
  const int32_t detBits = significantBits(det);
  // Nine extra bits mean a quotient above 256. The positive substitute, whatever the true sign,
  // rounds to a step of 65536, which takes localizeKeypoint out of bounds and rejects the
  // candidate.
  if (numeratorBits - detBits >= 9) return kTooFarOffset;
  if (numeratorBits < detBits) {
    if (detBits - 31 > 0) {
      numerator = shiftRightFloor(numerator, detBits - 31);
      det = shiftRightFloor(det, detBits - 31);
    }
  } else if (numeratorBits >= 32) {
    // The numerator is cut to 31 bits; det, at most 8 bits shorter, keeps at least 23 and cannot
    // become 0.
    numerator = shiftRightFloor(numerator, numeratorBits - 31);
    det = shiftRightFloor(det, numeratorBits - 31);
  }
  return static_cast<int32_t>(numerator * 4096 / det);
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// The nearest integer to a Q12 offset, halves away from zero.
int32_t roundedStep(int32_t offset) {
  // Bit 11 is the half: 2048 gives 1 and −2048 gives −1, so an offset that fails the half-step
  // test moves by at least one.
  const int32_t m = magnitude(offset);
  const int32_t step = (m >> 12) + ((m >> 11) & 1);
  return offset < 0 ? -step : step;
}

}  // namespace

int32_t isScaleExtremum(AlgImage* const levels[kPyramidLevels], int32_t x, int32_t y, int32_t s,
                        int32_t threshold) {
  // s must be 1 .. 3, since the neighbouring scales read levels s − 1 to s + 2, and (x, y) must
  // not lie on the border.
  const int32_t d = static_cast<int16_t>(difference(levels, s, x, y));
  if (magnitude(d) <= threshold) return 0;
  for (int32_t scale = s - 1; scale <= s + 1; ++scale) {
    for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
      for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
        if (scale == s && ny == y && nx == x) continue;
        const int32_t neighbour = difference(levels, scale, nx, ny);
        // A maximum is tested when d is positive, a minimum when negative; the first neighbour
        // beyond d ends the search.
        if (d > 0 ? neighbour > d : neighbour < d) return 0;
      }
    }
  }
  return 1;
}

int32_t scaleSpaceDerivatives(AlgImage* const levels[kPyramidLevels], int32_t x, int32_t y, int32_t s,
                              int16_t hessian[kHessianEntries], int16_t gradient[3], int16_t* centre) {
  const auto D = [&](int32_t scale, int32_t dx, int32_t dy) { return difference(levels, scale, x + dx, y + dy); };
  const int32_t here = D(s, 0, 0);
  // Gradient x, y, s come first, then the Hessian in enum order. The common factor 4 removes the
  // divisions by 2 and 4 and cancels when the offset is solved.
  const int32_t values[9] = {
      2 * (D(s, 1, 0) - D(s, -1, 0)),
      2 * (D(s, 0, 1) - D(s, 0, -1)),
      2 * (D(s + 1, 0, 0) - D(s - 1, 0, 0)),
      4 * (D(s, 1, 0) + D(s, -1, 0) - 2 * here),
      4 * (D(s, 0, 1) + D(s, 0, -1) - 2 * here),
      4 * (D(s + 1, 0, 0) + D(s - 1, 0, 0) - 2 * here),
      D(s, 1, 1) - D(s, -1, 1) - D(s, 1, -1) + D(s, -1, -1),
      D(s + 1, 0, 1) - D(s + 1, 0, -1) - D(s - 1, 0, 1) + D(s - 1, 0, -1),
      D(s + 1, 1, 0) - D(s + 1, -1, 0) - D(s - 1, 1, 0) + D(s - 1, -1, 0),
  };
  // The centre is kept in 16 bits unchecked, like every stored derivative.
  *centre = static_cast<int16_t>(2 * here);
  for (int32_t i = 0; i < 3; ++i) gradient[i] = static_cast<int16_t>(values[i]);
  for (int32_t i = 0; i < kHessianEntries; ++i) hessian[i] = static_cast<int16_t>(values[3 + i]);
  for (int32_t i = 0; i < 9; ++i) {
    // These limits keep the 32-bit cofactors in solveSubpixelOffset from overflowing: a diagonal
    // product stays below 2^30 and a mixed square below 2^26. The outputs are already written when
    // 0 is returned.
    const int32_t limit = i < 6 ? 32768 : 8192;
    if (magnitude(values[i]) >= limit) return 0;
  }
  return 1;
}

int32_t solveSubpixelOffset(const int16_t hessian[kHessianEntries], const int16_t gradient[3],
                            int32_t offset[3]) {
  const int32_t hxx = hessian[kHxx], hyy = hessian[kHyy], hss = hessian[kHss];
  const int32_t hxy = hessian[kHxy], hys = hessian[kHys], hxs = hessian[kHxs];
  // The matrix is symmetric, so six cofactors describe its whole adjugate.
  const int32_t c00 = hyy * hss - hys * hys;
  const int32_t c01 = hys * hxs - hss * hxy;
  const int32_t c02 = hys * hxy - hyy * hxs;
  const int32_t c11 = hss * hxx - hxs * hxs;
  const int32_t c12 = hxs * hxy - hys * hxx;
  const int32_t c22 = hyy * hxx - hxy * hxy;
  const int64_t det = int64_t{hxx} * c00 + int64_t{hxy} * c01 + int64_t{hxs} * c02;
  // A zero offset makes localizeKeypoint stop at the current pixel and go on to its contrast and
  // edge tests.
  if (det == 0) {
    offset[0] = offset[1] = offset[2] = 0;
    return 1;
  }
  const int64_t gx = gradient[0], gy = gradient[1], gs = gradient[2];
  offset[0] = offsetComponent(-c00 * gx - c01 * gy - c02 * gs, det);
  offset[1] = offsetComponent(-c01 * gx - c11 * gy - c12 * gs, det);
  offset[2] = offsetComponent(-c02 * gx - c12 * gy - c22 * gs, det);
  return 1;
}

int32_t localizeKeypoint(AlgImage* const levels[kPyramidLevels], FtrPoint* point, int32_t* edge,
                         int32_t* sigma, int32_t* x, int32_t* y, int32_t* s, int32_t octave) {
  const int32_t width = levels[*s]->width;
  const int32_t height = levels[*s]->height;
  int16_t hessian[kHessianEntries];
  int16_t gradient[3];
  int16_t centre;
  int32_t offset[3];
  for (int32_t attempt = 1;; ++attempt) {
    if (scaleSpaceDerivatives(levels, *x, *y, *s, hessian, gradient, &centre) == 0) return 0;
    solveSubpixelOffset(hessian, gradient, offset);
    // Leaving here keeps offset, gradient, Hessian and centre from the same pixel, as the tests
    // below require.
    if (magnitude(offset[0]) < kHalfStepQ12 && magnitude(offset[1]) < kHalfStepQ12 &&
        magnitude(offset[2]) < kHalfStepQ12) {
      break;
    }
    *x += roundedStep(offset[0]);
    *y += roundedStep(offset[1]);
    *s += roundedStep(offset[2]);
    // The bounds keep the next derivatives inside the image and within levels 0 .. 5.
    if (*s < 1 || *s > 3 || *x < 2 || *x >= width - 1 || *y < 2 || *y >= height - 1 ||
        attempt == kMaxRefinements) {
      return 0;
    }
  }

  // This is 2^15 × (D + half of gradient · offset): centre holds 2·D, gradient 4 × the slope, and
  // offset is Q12. With zero offset, D = 655 gives 21463040 and just passes, while 654 fails.
  const int64_t contrast = int64_t{centre} * 16384 + int64_t{gradient[0]} * offset[0] +
                           int64_t{gradient[1]} * offset[1] + int64_t{gradient[2]} * offset[2];
  if ((contrast < 0 ? -contrast : contrast) <= kContrastFloor) return 0;

  const int32_t hxx = hessian[kHxx], hyy = hessian[kHyy], hxy = hessian[kHxy];
  const int32_t det2 = hxx * hyy - hxy * hxy;
  // Curvatures of opposite sign, or a flat direction, are no blob; this also keeps the edge
  // division away from 0.
  if (det2 <= 0) return 0;
  const int64_t trace = hxx + hyy;
  // Accepts only curvature ratios below 20, since (20 + 1)² / 20 = 441 / 20. Entries −400 and −20
  // with no mixed term give 3528000 on both sides and are rejected.
  if (20 * trace * trace >= 441 * int64_t{det2}) return 0;

  // Octave 1 has input resolution, so there the net shift is 4, from Q12 to Q8; each later octave
  // doubles the position. Column 10 with offset 1024 in octave 2 gives 5248, or 20.5 pixels.
  point->x = static_cast<int16_t>(shiftRightFloor((int64_t{*x} * 4096 + offset[0]) * (int64_t{1} << octave), 5));
  point->y = static_cast<int16_t>(shiftRightFloor((int64_t{*y} * 4096 + offset[1]) * (int64_t{1} << octave), 5));
  *edge = static_cast<int32_t>(trace * trace * 1024 / det2);
  // Sigma doubles every three scales: s = 3 with no offset gives exponent 65536 (1.0), hence a
  // sigma of 2.4 octave pixels.
  const int32_t scaleQ16 = static_cast<int32_t>((int64_t{*s} * 4096 + offset[2]) * 16 / 3);
  *sigma = static_cast<int32_t>((uint64_t{exp2Q16(scaleQ16)} * kBaseSigmaQ16) >> 16);
  return 1;
}
