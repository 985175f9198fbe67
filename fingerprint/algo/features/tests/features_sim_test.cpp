// Properties of the features on synthetic fingerprints: plausible keypoint
// counts, exact behaviour under 4-pixel shifts and transposition, rotation
// robustness of the descriptors, and repeatability under small touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "alg_api.h"
#include "core/fixed_point.h"
#include "features/ftr_record.h"
#include "sim/finger/dataset.h"
#include "sim/finger/impression.h"

namespace {

using sim::finger::Dataset;
using sim::finger::DatasetOptions;


std::vector<FtrPoint> featuresOf(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> copy = pixels;
  FpImage image{copy.data(), 80, 80, 8, 1, 1, 1};
  FtrHandle* handle = CreateFtr();
  EXPECT_EQ(ComputeFtr(&image, handle), ALG_OK);
  const FtrRecord* record = *handle->ftr;
  std::vector<FtrPoint> points(record->points, record->points + record->nKeypoints);
  DestroyFtr(&handle);
  return points;
}

int32_t hamming(const FtrPoint& a, const FtrPoint& b) {
  int32_t d = 0;
  for (int i = 0; i < kDescriptorWords; ++i) d += std::popcount(a.descriptor[i] ^ b.descriptor[i]);
  return d;
}

bool samePoint(const FtrPoint& a, const FtrPoint& b) {
  return a.x == b.x && a.y == b.y && a.angle == b.angle &&
         std::equal(a.descriptor, a.descriptor + kDescriptorWords, b.descriptor);
}

DatasetOptions smallSet() {
  DatasetOptions options;
  options.seed = 21;
  options.fingers = 6;
  options.impressionsPerFinger = 4;
  return options;
}

TEST(FeaturesOnSyntheticFingers, KeypointCountsArePlausible) {
  Dataset dataset(smallSet());
  std::vector<int32_t> counts;
  for (int f = 0; f < dataset.fingers(); ++f)
    for (int m = 0; m < dataset.impressionsPerFinger(); ++m)
      counts.push_back(static_cast<int32_t>(featuresOf(dataset.enhanced(f, m).pixels).size()));
  std::sort(counts.begin(), counts.end());
  EXPECT_GT(counts.front(), 0);
  EXPECT_LT(counts.front(), kMaxKeypoints);
  const int32_t median = counts[counts.size() / 2];
  EXPECT_GE(median, 20);
  EXPECT_LE(median, 170);
}

std::vector<uint8_t> shifted(const std::vector<uint8_t>& a, int32_t sx, int32_t sy) {
  std::vector<uint8_t> b(a.size(), 255);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      const int32_t fx = x - sx, fy = y - sy;
      if (fx >= 0 && fx < 80 && fy >= 0 && fy < 80) b[y * 80 + x] = a[fy * 80 + fx];
    }
  return b;
}

std::vector<uint8_t> transposed(const std::vector<uint8_t>& a) {
  std::vector<uint8_t> b(a.size());
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) b[x * 80 + y] = a[y * 80 + x];
  return b;
}


// Keypoints at least this far inside both images see no border effect.
constexpr int32_t kShiftMargin = 22;

TEST(FeaturesOnSyntheticFingers, ShiftsByMultiplesOfFourTranslateInteriorKeypointsBitForBit) {
  // The decimation grid of the searched octaves stays aligned, so interior
  // keypoints come out translated bit for bit. Not all of them: the mirrored
  // borders reach the coarse levels everywhere (by a truncation step here
  // and there), and at the cap of 180 the selection may trade a keypoint.
  Dataset dataset(smallSet());
  int32_t compared = 0, matched = 0;
  for (int f = 0; f < dataset.fingers(); ++f) {
    const auto a = dataset.enhanced(f, 0).pixels;
    const auto pa = featuresOf(a);
    for (const auto& shift : {std::array<int32_t, 2>{4, 0}, {8, 0}, {0, 4}, {4, 8}}) {
      const auto pb = featuresOf(shifted(a, shift[0], shift[1]));
      int32_t inside = 0, exact = 0;
      for (const FtrPoint& p : pa) {
        const int32_t x = p.x / 256, y = p.y / 256;
        if (x < kShiftMargin || x >= 80 - shift[0] - kShiftMargin || y < kShiftMargin ||
            y >= 80 - shift[1] - kShiftMargin) {
          continue;
        }
        ++inside;
        FtrPoint moved = p;
        moved.x = static_cast<int16_t>(p.x + 256 * shift[0]);
        moved.y = static_cast<int16_t>(p.y + 256 * shift[1]);
        exact += std::any_of(pb.begin(), pb.end(), [&](const FtrPoint& q) { return samePoint(moved, q); });
      }
      compared += inside;
      matched += exact;
      EXPECT_GE(exact * 10, inside * 8) << "finger " << f << " shift " << shift[0] << "," << shift[1];
    }
  }
  EXPECT_GT(compared, 100);
  EXPECT_GE(matched * 100, compared * 95);
}

// Median bits of a keypoint's descriptor as its transposed image's
// keypoint has them: with the angle −π/2 − θ the window's u axis stays, v
// reverses (rows r → 3 − r) and relative orientations negate (bins
// b → −b mod 8).
uint64_t transposedMedianBits(const FtrPoint& p) {
  uint64_t out = 0;
  for (int32_t i = 0; i < 64; ++i) {
    if (((p.descriptor[kProjectionWords + (i >> 5)] >> (i & 31)) & 1) == 0) continue;
    const int32_t element = 2 * i + 1;
    const int32_t row = element / 32, column = (element / 8) % 4, bin = element % 8;
    const int32_t mapped = (3 - row) * 32 + column * 8 + (8 - bin) % 8;
    out |= uint64_t{1} << ((mapped - 1) / 2);
  }
  return out;
}

uint64_t medianBitsOf(const FtrPoint& p) {
  return p.descriptor[kProjectionWords] | uint64_t{p.descriptor[kProjectionWords + 1]} << 32;
}

int32_t angleDistance(int32_t a, int32_t b) {
  int32_t d = (a - b) % kTwoPiQ12;
  if (d < 0) d += kTwoPiQ12;
  return d > kPiQ12 ? kTwoPiQ12 - d : d;
}

// The keypoint of `points` within `radius` (Q8) of (x, y) whose angle is
// closest to `angle`, or null.
const FtrPoint* nearest(const std::vector<FtrPoint>& points, int32_t x, int32_t y, int32_t radius, int32_t angle) {
  const FtrPoint* best = nullptr;
  for (const FtrPoint& q : points) {
    if (std::abs(q.x - x) > radius || std::abs(q.y - y) > radius) continue;
    if (best == nullptr || angleDistance(q.angle, angle) < angleDistance(best->angle, angle)) best = &q;
  }
  return best;
}

TEST(FeaturesOnSyntheticFingers, TranspositionSwapsCoordinatesAndMirrorsDescriptors) {
  Dataset dataset(smallSet());
  int32_t total = 0, found = 0, medianDifference = 0, unrelatedDifference = 0;
  for (int f = 0; f < dataset.fingers(); ++f) {
    const auto a = dataset.enhanced(f, 1).pixels;
    const auto pa = featuresOf(a);
    const auto pb = featuresOf(transposed(a));
    for (size_t k = 0; k < pa.size(); ++k) {
      const FtrPoint& p = pa[k];
      ++total;
      // The two smoothing passes truncate in the other order, so positions
      // agree to a fraction of a pixel rather than exactly.
      const int32_t expectedAngle = -kHalfPiQ12 - p.angle;
      const FtrPoint* q = nearest(pb, p.y, p.x, 64, expectedAngle);
      if (q == nullptr || angleDistance(q->angle, expectedAngle) > 400) continue;
      ++found;
      medianDifference += std::popcount(transposedMedianBits(p) ^ medianBitsOf(*q));
      unrelatedDifference += std::popcount(medianBitsOf(pa[(k * 7 + 3) % pa.size()]) ^ medianBitsOf(*q));
    }
  }
  EXPECT_GE(found * 10, total * 9);
  EXPECT_LT(medianDifference, found);  // under 1 of 64 bits on average (measured 0.2)
  EXPECT_GT(unrelatedDifference, found * 20);
}

std::vector<uint8_t> rotated90(const std::vector<uint8_t>& a) {
  std::vector<uint8_t> b(a.size());
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) b[y * 80 + x] = a[(79 - x) * 80 + y];
  return b;
}

TEST(FeaturesOnSyntheticFingers, QuarterTurnKeepsDescriptorsClose) {
  Dataset dataset(smallSet());
  int32_t total = 0, matched = 0, corresponding = 0, unrelated = 0;
  for (int f = 0; f < dataset.fingers(); ++f) {
    const auto a = dataset.enhanced(f, 2).pixels;
    const auto pa = featuresOf(a);
    const auto pb = featuresOf(rotated90(a));
    for (size_t k = 0; k < pa.size(); ++k) {
      const FtrPoint& p = pa[k];
      ++total;
      // Pixel (x, y) moves to (79 − y, x); angles turn by −π/2.
      const FtrPoint* q = nearest(pb, 79 * 256 - p.y, p.x, 384, p.angle - kHalfPiQ12);
      if (q == nullptr || angleDistance(q->angle, p.angle - kHalfPiQ12) > 800) continue;
      ++matched;
      corresponding += hamming(p, *q);
      unrelated += hamming(pa[(k * 7 + 3) % pa.size()], *q);
    }
  }
  EXPECT_GE(matched * 2, total);
  EXPECT_LT(corresponding * 3, unrelated);  // about 15 of 192 bits against about 88
}

double refoundShare(Dataset& dataset, void (*change)(sim::finger::Touch*)) {
  int32_t inside = 0, found = 0;
  for (int f = 0; f < dataset.fingers(); ++f) {
    const sim::finger::Touch touch = dataset.touch(f, 0);
    sim::finger::Touch moved = touch;
    change(&moved);
    const auto ia = sim::finger::renderImpression(dataset.master(f), touch);
    const auto ib = sim::finger::renderImpression(dataset.master(f), moved);
    const auto pa = featuresOf(sim::finger::enhancedImage(ia).pixels);
    const auto pb = featuresOf(sim::finger::enhancedImage(ib).pixels);
    const sim::finger::Affine aToB = sim::finger::relativeTransform(ia.sensorToMaster, ib.sensorToMaster);
    for (const FtrPoint& p : pa) {
      const sim::finger::Point q = aToB.apply({p.x / 256.0, p.y / 256.0});
      if (q.x < 8 || q.x > 72 || q.y < 8 || q.y > 72) continue;
      ++inside;
      found += std::any_of(pb.begin(), pb.end(), [&](const FtrPoint& r) {
        return std::hypot(r.x / 256.0 - q.x, r.y / 256.0 - q.y) <= 1.0;
      });
    }
  }
  return inside == 0 ? 0.0 : double(found) / inside;
}

TEST(FeaturesOnSyntheticFingers, KeypointsAreReFoundAfterSmallShiftsAndRotations) {
  // Chance alone re-finds about 5 % (π px² around each of ~100 keypoints in
  // 6400 px²). Measured: about 53 %, 43 % and 28 %.
  Dataset dataset(smallSet());
  const double shiftX = refoundShare(dataset, [](sim::finger::Touch* t) { t->center.x += 1.0; });
  const double shiftY = refoundShare(dataset, [](sim::finger::Touch* t) { t->center.y -= 2.0; });
  const double turn = refoundShare(dataset, [](sim::finger::Touch* t) { t->rotation += 5 * 3.14159265358979 / 180; });
  RecordProperty("refound_shift_x", std::to_string(shiftX));
  RecordProperty("refound_shift_y", std::to_string(shiftY));
  RecordProperty("refound_rotation", std::to_string(turn));
  EXPECT_GT(shiftX, 0.35);
  EXPECT_GT(shiftY, 0.30);
  EXPECT_GT(turn, 0.18);
}

}  // namespace
