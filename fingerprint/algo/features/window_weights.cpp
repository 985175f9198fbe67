/*
 * Computes window weights on demand and remembers them for one quadrant, since offsets are folded
 * to their absolute values. A flag byte per cell marks which weights are filled in, so the weight
 * buffer itself needs no clearing.
 */
#include "features/window_weights.h"

#include "core/alg_memory.h"

WindowWeights makeWindowWeights(int32_t radius, WindowWeightFunction weightOf, const void* context) {
  WindowWeights cache{radius + 1, weightOf, context, nullptr, nullptr};
  const auto cells = static_cast<size_t>(cache.side) * static_cast<size_t>(cache.side);
  cache.weights = static_cast<uint32_t*>(alg_malloc(sizeof(uint32_t) * cells));
  cache.known = static_cast<uint8_t*>(alg_malloc(cells));
  if (cache.known != nullptr) alg_memset(cache.known, 0, cells);
  return cache;
}

uint32_t windowWeight(WindowWeights* cache, int32_t dx, int32_t dy) {
  const int32_t adx = dx < 0 ? -dx : dx;
  const int32_t ady = dy < 0 ? -dy : dy;
  if (cache->weights == nullptr || cache->known == nullptr) return cache->weightOf(adx, ady, cache->context);
  // Both offsets must stay within the radius. For radius 2 the side is 3, and (−1, 2) maps to cell
  // 2 × 3 + 1 = 7.
  const int32_t cell = ady * cache->side + adx;
  if (cache->known[cell] == 0) {
    cache->weights[cell] = cache->weightOf(adx, ady, cache->context);
    cache->known[cell] = 1;
  }
  return cache->weights[cell];
}

void releaseWindowWeights(WindowWeights* cache) {
  alg_free(cache->weights);
  alg_free(cache->known);
  cache->weights = nullptr;
  cache->known = nullptr;
}
