/*
 * Scores an image in two stages: measureQuality gathers the measures into one record, and
 * qualityFromMeasures turns that record into a number without touching the image again. Measuring
 * stops at the first measure that fails, and computeQuality then reports zeros. The profile
 * measure needs a transposed copy and runs only when axisSum exceeds kProfileAxisSum.
 * profileFactor tests the same limit, so the two checks must stay in step.
 */
#include "quality/image_quality.h"

#include "core/fixed_point.h"
#include "fourier/fourier_measures.h"
#include "quality/column_profile.h"
#include "quality/foreground_share.h"
#include "quality/glcm_features.h"
#include "quality/orientation_coherence.h"
#include "core/wrap32.h"
#include "core/q_format.h"

namespace {

constexpr uint32_t kRingFull = 19999;
constexpr uint32_t kRingZero = 30000;
constexpr int32_t kVariationZero = 10200;
constexpr int32_t kFullScore = 140;  // q above this scores 100

constexpr int32_t kTextureDirections[3] = {kGlcmHorizontal, kGlcmVertical, kGlcmDiagonal};

// A single zero or opposite sign selects the mean: 300, −100, 0 gives 66, while −300, −100, −200
// gives −300.
int32_t textureBalance(const int32_t b[3]) {
  if (b[0] > 0 && b[1] > 0 && b[2] > 0) {
    const int32_t m = b[0] > b[1] ? b[0] : b[1];
    return m > b[2] ? m : b[2];
  }
  if (b[0] < 0 && b[1] < 0 && b[2] < 0) {
    const int32_t m = b[0] < b[1] ? b[0] : b[1];
    return m < b[2] ? m : b[2];
  }
  return static_cast<int32_t>((static_cast<int64_t>(b[0]) + b[1] + b[2]) / 3);
}

int32_t scaleQ16(int32_t factor, int32_t q) { return wrapMul32(factor, q) >> 16; }

// image with width and height exchanged.
AlgImage* transposed(const AlgImage* image) {
  AlgImage* t = createImage(image->height, image->width, 1);
  if (t == nullptr) return nullptr;
  const auto* p = static_cast<const uint8_t*>(image->data);
  auto* o = static_cast<uint8_t*>(t->data);
  for (int32_t y = 0; y < t->height; ++y) {
    // Row y of the copy is column y of the source, so x here counts source rows.
    for (int32_t x = 0; x < t->width; ++x) o[y * t->width + x] = p[x * image->width + y];
  }
  return t;
}

bool measureQuality(const AlgImage* image, QualityMeasures* m) {
  if (!foregroundShare(image, &m->share)) return false;
  if (!orientationCoherence(image, &m->coherence)) return false;
  for (int32_t i = 0; i < 3; ++i) {
    // glcmFeatures adds to the value it finds, so each direction must start from 0.
    m->balance[i] = 0;
    if (!glcmFeatures(image, kTextureDirections[i], &m->energy[i], &m->balance[i])) return false;
  }
  if (!spectrum128(image, image->width & 255, image->height & 255, &m->ringSum, &m->axisSum)) return false;
  m->profileVariation = 0;
  if (m->axisSum <= kProfileAxisSum) return true;
  AlgImage* t = transposed(image);
  int32_t columns = 0;
  int32_t rows = 0;
  // Running the column measure on the transposed copy yields the row variation.
  const bool ok = t != nullptr && columnProfileVariation(image, image->width, image->height, &columns) &&
                  columnProfileVariation(t, t->width, t->height, &rows);
  releaseImageRef(&t);
  m->profileVariation = columns + rows;
  return ok;
}

}  // namespace

int32_t spectralFactor(uint32_t ringSum) {
  if (ringSum <= kRingFull) return kOneQ16;
  // A ringSum of 25000 gives 5000 · 65536 / 10000 = 32768, one half. The largest product, at
  // 20000, still fits in 32 bits.
  if (ringSum <= kRingZero) return static_cast<int32_t>(((kRingZero - ringSum) * 65536u) / 10000u);
  return 0;
}

int32_t profileFactor(uint32_t axisSum, int32_t variation) {
  if (axisSum <= kProfileAxisSum) return kOneQ16;
  // The cap keeps the difference below from going negative; a variation of 2550 leaves 7650 /
  // 10200, or 49152.
  const int32_t v = variation < kVariationZero ? variation : kVariationZero;
  return ((kVariationZero - v) * kOneQ16) / kVariationZero;
}

int32_t qualityFromMeasures(const QualityMeasures& m) {
  int32_t s = textureBalance(m.balance) + m.share;
  if (s > kOneQ16) s = kOneQ16;
  if (s < 0) return 0;
  const int64_t meanEnergy = (static_cast<int64_t>(m.energy[0]) + m.energy[1] + m.energy[2]) / 3;
  const auto e = static_cast<int32_t>(isqrt32(static_cast<uint32_t>(meanEnergy)));
  // Each step floors, so the order of factors can change the result. With s = 32768, e = 400 and
  // coherence 52428, q runs 200, 159, 127; with both remaining factors at 65536 the score is 12700
  // / 140 = 90.
  int32_t q = scaleQ16(s, e);
  q = scaleQ16(m.coherence, q);
  q = scaleQ16(m.coherence, q);  // coherence counts twice
  q = scaleQ16(spectralFactor(m.ringSum), q);
  q = scaleQ16(profileFactor(m.axisSum, m.profileVariation), q);
  if (q > kFullScore) return 100;
  return static_cast<int32_t>((static_cast<int64_t>(q) * 100) / kFullScore);
}

bool computeQuality(const AlgImage* image, int32_t* quality, int32_t* share) {
  if (image->elemBytes != 1) return true;
  QualityMeasures m{};
  if (!measureQuality(image, &m)) {
    *quality = 0;
    *share = 0;
    return false;
  }
  *quality = qualityFromMeasures(m);
  *share = static_cast<int32_t>((static_cast<int64_t>(m.share) * 100) >> 16);
  return true;
}
