// The detector driver: pyramid, per-octave detection with orientation peaks
// and descriptors, and the final selection of 180 keypoints.
#include "core/alg_memory.h"
#include "features/descriptor.h"
#include "core/fixed_shift.h"
#include "features/keypoints.h"

namespace {

// Levels of 12 pixels or fewer in a direction yield no keypoints.
constexpr int32_t kMinSearchSide = 12;
// The search stays this far from the level border.
constexpr int32_t kSearchMargin = 6;
// 0.8 in Q16: orientation peaks must reach this share of the largest bin.
constexpr int64_t kPeakShareQ16 = 52429;
// Bin positions in Q9: 36 bins × 512.
constexpr int32_t kBinCircleQ9 = kOrientationBins * 512;

// The gradient cache of one octave.
struct GradientCache {
  AlgImage* done;
  AlgImage* magnitude;
  AlgImage* angle;
};

// Resetting the done flags is what makes cachedGradient compute afresh; needed whenever the cache
// is to serve another sharpened level.
void clearGradientCache(GradientCache* cache) {
  alg_memset(cache->done->data, 0, static_cast<size_t>(cache->done->size));
  alg_memset(cache->magnitude->data, 0, static_cast<size_t>(cache->magnitude->size));
  alg_memset(cache->angle->data, 0, static_cast<size_t>(cache->angle->size));
}

// Peak angle from bin i and its neighbours' heights: a parabola through the
// three, in Q9 bins, then to Q12 radians (negated gradient direction).
int32_t peakAngle(int32_t i, uint32_t h, uint32_t previous, uint32_t next) {
  const int64_t num = (int64_t{previous} - int64_t{next}) * 512;
  // histogramPeaks calls this for bins strictly higher than both neighbours, which makes den
  // negative and the division defined. Heights 80, 100, 60 give num 10240, den −120 and offset
  // −85, a shift towards the higher neighbour.
  const int64_t den = 2 * int64_t{previous} - 4 * int64_t{h} + 2 * int64_t{next};
  const int64_t offset = (num - shiftRightFloor(den, 1)) / den;
  auto a = static_cast<int16_t>(i * 512 + offset);
  // A peak in bin 0 that leans towards bin 35 comes out negative and wraps to the end of the
  // circle.
  if (a < 0) a = static_cast<int16_t>(a + kBinCircleQ9);
  if (a >= kBinCircleQ9) a = static_cast<int16_t>(a - kBinCircleQ9);
  return (int32_t{a} * kTwoPiQ12) / kBinCircleQ9 - kPiQ12;
}

// The base, level and sharpened images of a detection run, with the arrays
// of pointers that hold them.
struct PyramidImages {
  AlgImage* base;
  AlgImage** levels;
  AlgImage** sharpened;
};

// Allocates every image of the run at the input's size (the base at twice
// it). Returns false when memory runs out; releasePyramid frees what exists.
bool allocatePyramid(PyramidImages* pyramid, const AlgImage* input) {
  pyramid->base = buildBaseImage(input);
  pyramid->levels = static_cast<AlgImage**>(alg_malloc(sizeof(AlgImage*) * kPyramidLevels));
  pyramid->sharpened = static_cast<AlgImage**>(alg_malloc(sizeof(AlgImage*) * kPyramidLevels));
  for (int32_t i = 0; pyramid->levels != nullptr && i < kPyramidLevels; ++i) pyramid->levels[i] = nullptr;
  for (int32_t i = 0; pyramid->sharpened != nullptr && i < kPyramidLevels; ++i) pyramid->sharpened[i] = nullptr;
  // The pointer arrays are nulled before this return, so releasePyramid can walk them even when
  // another allocation failed.
  if (pyramid->base == nullptr || pyramid->levels == nullptr || pyramid->sharpened == nullptr) return false;
  bool complete = true;
  // Goes on after a failure, so every slot holds either an image or null.
  for (int32_t i = 0; i < kPyramidLevels; ++i) {
    pyramid->levels[i] = createImage(input->width, input->height, 2);
    pyramid->sharpened[i] = createImage(input->width, input->height, 4);
    complete = complete && pyramid->levels[i] != nullptr && pyramid->sharpened[i] != nullptr;
  }
  return complete;
}

// Also called on a partly built pyramid and on the all-null one left when extractKeypoints fails
// before allocating it, hence the tests on the arrays.
void releasePyramid(PyramidImages* pyramid) {
  releaseImageRef(&pyramid->base);
  for (int32_t i = 0; pyramid->levels != nullptr && i < kPyramidLevels; ++i) releaseImageRef(&pyramid->levels[i]);
  for (int32_t i = 0; pyramid->sharpened != nullptr && i < kPyramidLevels; ++i) {
    releaseImageRef(&pyramid->sharpened[i]);
  }
  alg_free(pyramid->levels);
  alg_free(pyramid->sharpened);
}

}  // namespace

int32_t histogramPeaks(const uint32_t histogram[kOrientationBins], uint32_t peak,
                       int32_t angles[kOrientationBins]) {
  // The 64-bit share constant keeps the product from overflowing. A peak of 1000 gives a threshold
  // of 800.
  const auto threshold = static_cast<uint32_t>((peak * kPeakShareQ16 + 32768) >> 16);
  int32_t n = 0;
  for (int32_t i = 0; i < kOrientationBins; ++i) {
    const uint32_t h = histogram[i];
    // The histogram is a circle, so bins 0 and 35 are neighbours.
    const uint32_t previous = histogram[(i + kOrientationBins - 1) % kOrientationBins];
    const uint32_t next = histogram[(i + 1) % kOrientationBins];
    // Strict comparisons mean that two equal neighbouring bins yield no peak and an empty
    // histogram yields none. Neighbouring bins cannot both qualify, so at most half of the bins
    // are reported.
    if (h > previous && h > next && h >= threshold) angles[n++] = peakAngle(i, h, previous, next);
  }
  return n;
}

int32_t selectKeypoints(const FtrPoint* candidates, pair* pairs, int32_t count, FtrPoint* points) {
  // Few enough candidates are copied whole in detection order, and pairs is left unsorted.
  if (count <= kMaxKeypoints) {
    alg_memcpy(points, candidates, sizeof(FtrPoint) * static_cast<size_t>(count));
    return count;
  }
  sortPairs(pairs, count);
  for (int32_t j = 0; j < kMaxKeypoints; ++j) {
    // The pair's value is the candidate's index, so sorting moves the small pairs while the
    // candidates stay in place.
    const FtrPoint& chosen = candidates[pairs[j].value];
    // The flag is not copied here; splitByFlag sets it later for every returned keypoint.
    points[j].x = chosen.x;
    points[j].y = chosen.y;
    points[j].angle = chosen.angle;
    alg_memcpy(points[j].descriptor, chosen.descriptor, sizeof(chosen.descriptor));
  }
  return kMaxKeypoints;
}

bool detectOctave(FtrPoint* candidates, pair* pairs, AlgImage* const levels[kPyramidLevels],
                  AlgImage* const sharpened[kPyramidLevels], int32_t* count, int32_t octave) {
  const int32_t width = levels[0]->width;
  const int32_t height = levels[0]->height;
  // Receives the localized position, which all orientation peaks of one extremum then share.
  auto* scratch = static_cast<FtrPoint*>(alg_malloc(sizeof(FtrPoint)));
  GradientCache cache{createImage(width, height, 1), createImage(width, height, 4), createImage(width, height, 2)};
  auto* hadamard = static_cast<int32_t*>(alg_malloc(sizeof(int32_t) * kHadamardSide * kHadamardSide));
  // If any allocation fails, no candidate is added and the function returns false after releasing
  // the rest.
  const bool ready = scratch != nullptr && cache.done != nullptr && cache.magnitude != nullptr &&
                     cache.angle != nullptr && hadamard != nullptr;
  if (ready) {
    alg_memset(scratch, 0, sizeof(FtrPoint));
    buildHadamard(hadamard);
    // Must come before the search, which reads orientations and descriptors from the sharpened
    // levels.
    buildSharpenedLevels(levels, sharpened);
    // The search starts at level 1, so 0 stands for no level cached and makes the first keypoint
    // clear the new cache images.
    int32_t cachedScale = 0;
    bool full = false;
    for (int32_t s = 1; s <= 3; ++s) {
      if (levels[s]->height <= kMinSearchSide) continue;
      // Leaves 6 pixels free on both sides: a level 13 pixels high is searched at y = 6 alone.
      for (int32_t y = kSearchMargin; y <= levels[s]->height - 7; ++y) {
        if (levels[s]->width <= kMinSearchSide || full) continue;
        for (int32_t x = kSearchMargin; x <= levels[s]->width - 7 && !full; ++x) {
          if (isScaleExtremum(levels, x, y, s, kExtremumThreshold) == 0) continue;
          int32_t kx = x, ky = y, ks = s, edge, sigma;
          // Localization may move the point to another pixel or level, so everything below uses
          // kx, ky and ks rather than x, y and s.
          if (localizeKeypoint(levels, scratch, &edge, &sigma, &kx, &ky, &ks, octave) == 0) continue;
          uint32_t histogram[kOrientationBins] = {};
          // The cache holds gradients of one sharpened level. As ks can differ from s, it may
          // change back and forth within one s, and each change must clear the cache or gradients
          // of the wrong level would be used.
          if (ks != cachedScale) {
            clearGradientCache(&cache);
            cachedScale = ks;
          }
          const uint32_t peak = orientationHistogram(sharpened[ks], kx, ky, sigma, cache.done, cache.angle,
                                                     cache.magnitude, histogram);
          int32_t angles[kOrientationBins];
          const int32_t peaks = histogramPeaks(histogram, peak, angles);
          // Each orientation peak becomes a candidate of its own, with the same position but its
          // own angle and descriptor.
          for (int32_t p = 0; p < peaks; ++p) {
            // Tested before writing, so the arrays cannot overrun. A full list stops the search
            // but is no failure: the candidates found so far are kept and the function still
            // returns true.
            if (*count == kMaxCandidates) {
              full = true;
              break;
            }
            FtrPoint* candidate = &candidates[*count];
            // Ties the edge value to the candidate's index for selectKeypoints.
            pairs[*count] = pair{edge, *count};
            candidate->x = scratch->x;
            candidate->y = scratch->y;
            // The angle has to be stored first, because describeKeypoints reads it from the
            // candidate to rotate the window.
            candidate->angle = static_cast<int16_t>(angles[p]);
            describeKeypoints(candidate, sharpened[ks], kx, ky, sigma, cache.done, cache.angle, cache.magnitude,
                              hadamard);
            ++*count;
          }
        }
      }
    }
  }
  alg_free(scratch);
  releaseImageRef(&cache.done);
  releaseImageRef(&cache.magnitude);
  releaseImageRef(&cache.angle);
  alg_free(hadamard);
  return ready;
}

bool extractKeypoints(const AlgImage* image, FtrPoint* points, int32_t* count, int32_t /*level*/) {
  *count = 0;
  auto* candidates = static_cast<FtrPoint*>(alg_malloc(sizeof(FtrPoint) * kMaxCandidates));
  auto* pairs = static_cast<pair*>(alg_malloc(sizeof(pair) * kMaxCandidates));
  PyramidImages pyramid{nullptr, nullptr, nullptr};
  // The order matters: the pyramid is built only once both arrays exist, and its null start lets
  // the release below run on every path.
  bool ok = candidates != nullptr && pairs != nullptr && allocatePyramid(&pyramid, image);
  if (ok) {
    // Candidate flags are never written here; keep them defined.
    alg_memset(candidates, 0, sizeof(FtrPoint) * kMaxCandidates);
    blurFirstLevel(pyramid.base);
    for (int32_t octave = 1; octave <= kPyramidOctaves && ok; ++octave) {
      buildOctave(pyramid.base, pyramid.levels);
      // Level 3 becomes the base from which the next pass builds its octave.
      copyImage(pyramid.levels[3], pyramid.base);
      // count runs on across octaves, so the candidate limit and the final selection apply to the
      // whole image, not to each octave.
      ok = detectOctave(candidates, pairs, pyramid.levels, pyramid.sharpened, count, octave);
    }
  }
  *count = ok ? selectKeypoints(candidates, pairs, *count, points) : 0;
  alg_free(candidates);
  alg_free(pairs);
  releasePyramid(&pyramid);
  return ok;
}
