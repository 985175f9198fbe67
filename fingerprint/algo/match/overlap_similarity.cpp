/*
 * Measures how far two bit-packed binary images agree after a transform carries the probe into the
 * view's coordinates. Both entry points share one counting step, which finds a box around the
 * mapped probe, warps the unpacked probe into it and tallies pixel pairs; they differ in how they
 * turn the tallies into a score. The tallies live on the entry point's stack, so nothing is kept
 * between calls. A failed count ends in a score of 0 before any share is computed.
 */
#include "match/overlap_similarity.h"

#include "core/alg_memory.h"
#include "core/q_format.h"

namespace {

constexpr int32_t kPixelsPerByte = 8;
constexpr uint8_t kOutsideProbe = 255;
constexpr int32_t kScoreOne = kOneQ8;

// Overlap bonus: kMinBonus plus up to kMinBonus more with the compared area,
// kMaxBonus once more than half of the probe frame is compared.
constexpr int32_t kMinBonus = 19;
constexpr int32_t kMaxBonus = 38;

// When 1-pixels agree at most this well, only a high score with some
// 1-agreement stands; otherwise the score becomes the floor.
constexpr int32_t kWeakOneAgreement = 19;
constexpr int32_t kMinOneAgreement = 15;
constexpr int32_t kMinScoreWithWeakOnes = 220;
constexpr int32_t kWeakOnesScore = 128;

// bothZero + bothOne never exceeds compared; the difference is the number of pairs that disagree.
struct OverlapCounts {
  int32_t compared;  // pairs where both the warped probe and the view are 0 or 1
  int32_t bothZero;
  int32_t bothOne;
};

// Share of `part` in `whole`, rounded, in 1/256; 0 for an empty whole.
int32_t roundedShare(int32_t part, int32_t whole) {
  // compared can be 0 even after a successful count, when no box pixel has a defined value on both
  // sides, so the test guards the division. Example: 2 of 3 gives (1 + 512) / 3 = 171.
  return whole == 0 ? 0 : (whole / 2 + kScoreOne * part) / whole;
}

// Expands each bit to one byte, lowest bit first: byte 0x05 becomes the pixels 1, 0, 1, 0, 0, 0,
// 0, 0. The caller frees the result; null means the allocation failed.
uint8_t* unpackBits(const AlgImage* packed) {
  const int32_t width = packed->width * kPixelsPerByte;
  auto* pixels = static_cast<uint8_t*>(alg_malloc(static_cast<uint32_t>(width * packed->height)));
  if (pixels == nullptr) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(packed->data);
  for (int32_t y = 0; y < packed->height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[y * width + x] = (bytes[y * packed->width + x / kPixelsPerByte] >> (x % kPixelsPerByte)) & 1;
    }
  }
  return pixels;
}

// Counts the agreement of the warped probe and the view; false when the box
// is empty or memory ran out.
bool countOverlap(const AlgImage* probeImage, const AlgImage* viewImage, const AlgImage* transform,
                  OverlapCounts* counts) {
  *counts = {0, 0, 0};
  // The width field of a packed image counts bytes, the height field counts rows.
  const int32_t probeWidth = probeImage->width * kPixelsPerByte;
  const int32_t probeHeight = probeImage->height;
  const int32_t viewWidth = viewImage->width * kPixelsPerByte;
  const int32_t viewHeight = viewImage->height;

  const int32_t corners[4][2] = {
      {0, 0}, {probeWidth - 1, 0}, {probeWidth - 1, probeHeight - 1}, {0, probeHeight - 1}};
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  // Under rotation any corner can be the extreme one, so all four are mapped; the first seeds the
  // limits.
  for (int32_t i = 0; i < 4; ++i) {
    int32_t mapped[2];
    mapPoint(corners[i], mapped, transform);
    if (i == 0 || mapped[0] < minX) minX = mapped[0];
    if (i == 0 || mapped[0] > maxX) maxX = mapped[0];
    if (i == 0 || mapped[1] < minY) minY = mapped[1];
    if (i == 0 || mapped[1] > maxY) maxY = mapped[1];
  }
  if (minX < 0) minX = 0;
  if (minY < 0) minY = 0;
  if (maxX > probeWidth - 1) maxX = probeWidth - 1;
  if (maxY > probeHeight - 1) maxY = probeHeight - 1;
  // A probe mapped wholly to negative coordinates has its minimum raised to 0 while its maximum
  // stays below 0, so this test catches it along with boxes one pixel wide or high.
  if (maxX - minX <= 0 || maxY - minY <= 0) return false;
  const int32_t boxWidth = maxX - minX + 1;
  const int32_t boxHeight = maxY - minY + 1;

  int32_t shiftedValues[9];
  const auto* values = static_cast<const int32_t*>(transform->data);
  for (int32_t i = 0; i < 9; ++i) shiftedValues[i] = values[i];
  // Moves the origin to the box's corner, so that view pixel (minX, minY) lands on box pixel (0,
  // 0). Translations are in 1/256 pixel: minX = 10 subtracts 2560. The work is done on a copy
  // because the caller's transform is const.
  shiftedValues[2] -= 256 * minX;
  shiftedValues[5] -= 256 * minY;
  AlgImage shifted;
  initImageHeader(&shifted, 3, 3, 4);
  shifted.data = shiftedValues;

  uint8_t* probePixels = unpackBits(probeImage);
  uint8_t* viewPixels = unpackBits(viewImage);
  auto* box = static_cast<uint8_t*>(alg_malloc(static_cast<uint32_t>(boxWidth * boxHeight)));
  const bool ready = probePixels != nullptr && viewPixels != nullptr && box != nullptr;
  if (ready) {
    // Pixels the warp does not write must read as outside the probe, or leftover memory could
    // count as agreement.
    for (int32_t i = 0; i < boxWidth * boxHeight; ++i) box[i] = kOutsideProbe;
    warpImage(probePixels, box, &shifted, probeHeight, probeWidth, boxHeight, boxWidth);
    for (int32_t row = 0; row < boxHeight; ++row) {
      const int32_t y = minY + row;
      // The box can reach past the bottom or right edge of a view smaller than the probe; stopping
      // here keeps the reads inside viewPixels.
      if (y >= viewHeight) break;
      for (int32_t u = 0; u < boxWidth; ++u) {
        const int32_t x = minX + u;
        if (x >= viewWidth) break;
        const uint8_t w = box[row * boxWidth + u];
        const uint8_t v = viewPixels[y * viewWidth + x];
        if (w > 1 || v > 1) continue;
        ++counts->compared;
        if (w == 0 && v == 0) ++counts->bothZero;
        if (w == 1 && v == 1) ++counts->bothOne;
      }
    }
  }
  alg_free(box);
  alg_free(viewPixels);
  alg_free(probePixels);
  return ready;
}

}  // namespace

int32_t overlapSimilarity(const AlgImage* probeImage, const AlgImage* viewImage,
                          const AlgImage* transform) {
  OverlapCounts counts;
  if (!countOverlap(probeImage, viewImage, transform, &counts)) return 0;
  const int32_t sZero = roundedShare(counts.bothZero, counts.compared);
  const int32_t sOne = roundedShare(counts.bothOne, counts.compared);
  // Half of the probe's pixels, as 8 × width × height / 2. It is above 0 here, since a successful
  // count needs a box of at least 2 × 2. With half = 2560 and 1280 pairs compared, the bonus is 19
  // + 19 × 1280 / 2560 = 28; at exactly 2560 it reaches 38, so there is no jump at the boundary.
  const int32_t half = 4 * probeImage->width * probeImage->height;
  const int32_t score = counts.compared > half
                            ? sZero + kMaxBonus
                            : sZero + kMinBonus + ((kMaxBonus - kMinBonus) * counts.compared) / half;
  if (sOne > kWeakOneAgreement) return score;
  // With sOne = 17 a score of 230 stands, while 210 becomes 128.
  return score > kMinScoreWithWeakOnes && sOne > kMinOneAgreement ? score : kWeakOnesScore;
}

int32_t overlapSimilaritySingle(const AlgImage* probeImage, const AlgImage* viewImage,
                                const AlgImage* transform) {
  OverlapCounts counts;
  if (!countOverlap(probeImage, viewImage, transform, &counts)) return 0;
  // Leaving out the pairs that are both 1 keeps them from diluting the share: 1000 compared, 600
  // both 0 and 200 both 1 give 600 / 800, or 192, where the share of all compared pairs would be
  // 154.
  return roundedShare(counts.bothZero, counts.compared - counts.bothOne);
}
