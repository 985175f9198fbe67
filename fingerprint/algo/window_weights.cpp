/*
 * Folds an offset to its absolute values and computes that cell's weight on first use. known_
 * marks the filled cells apart from weights_, so a weight of zero is cached too.
 */
#include "window_weights.h"

#include "alg_memory.h"

WindowWeights::WindowWeights(int32_t radius, uint32_t (*weightOf)(int32_t, int32_t, const void*),
                             const void* context)
    : side_(radius + 1), weightOf_(weightOf), context_(context) {
  const auto cells = static_cast<size_t>(side_) * static_cast<size_t>(side_);
  weights_ = static_cast<uint32_t*>(alg_malloc(sizeof(uint32_t) * cells));
  known_ = static_cast<uint8_t*>(alg_malloc(cells));
  if (known_ != nullptr) alg_memset(known_, 0, cells);
}

WindowWeights::~WindowWeights() {
  alg_free(weights_);
  alg_free(known_);
}

uint32_t WindowWeights::at(int32_t dx, int32_t dy) {
  const int32_t adx = dx < 0 ? -dx : dx;
  const int32_t ady = dy < 0 ? -dy : dy;
  if (weights_ == nullptr || known_ == nullptr) return weightOf_(adx, ady, context_);
  // Row by row with side radius + 1: for radius 3, offset (-2, 1) is cell 1 * 4 + 2 = 6.
  const int32_t cell = ady * side_ + adx;
  if (known_[cell] == 0) {
    weights_[cell] = weightOf_(adx, ady, context_);
    known_[cell] = 1;
  }
  return weights_[cell];
}
