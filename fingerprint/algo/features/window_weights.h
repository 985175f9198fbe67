// Gaussian sample weights of a square window, cached per (|dx|, |dy|) for
// one keypoint. The cache only saves work: when its buffers cannot be
// allocated every weight is computed directly, with the same result.
#ifndef FINGERPRINT_ALGO_FEATURES_WINDOW_WEIGHTS_H_
#define FINGERPRINT_ALGO_FEATURES_WINDOW_WEIGHTS_H_

#include <cstdint>

// Weight of the offset (|dx|, |dy|); context is the caller's parameters.
using WindowWeightFunction = uint32_t (*)(int32_t adx, int32_t ady, const void* context);

struct WindowWeights {
  int32_t side;  // radius + 1
  WindowWeightFunction weightOf;
  const void* context;
  uint32_t* weights;  // side × side, or null
  uint8_t* known;     // side × side flags, or null
};

// A cache for offsets up to radius in each direction. Release with
// releaseWindowWeights.
WindowWeights makeWindowWeights(int32_t radius, WindowWeightFunction weightOf, const void* context);

// The weight of offset (dx, dy), computed on its first request.
uint32_t windowWeight(WindowWeights* cache, int32_t dx, int32_t dy);

void releaseWindowWeights(WindowWeights* cache);

#endif  // FINGERPRINT_ALGO_FEATURES_WINDOW_WEIGHTS_H_
