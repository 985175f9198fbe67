// Gaussian sample weights of a square window, cached per (|dx|, |dy|) for
// one keypoint. The cache only saves work: when its buffers cannot be
// allocated every weight is computed directly, with the same result.
#ifndef FINGERPRINT_ALGO_WINDOW_WEIGHTS_H_
#define FINGERPRINT_ALGO_WINDOW_WEIGHTS_H_

#include <cstdint>

class WindowWeights {
 public:
  // weightOf(|dx|, |dy|) gives the weight of an offset; radius bounds both.
  WindowWeights(int32_t radius, uint32_t (*weightOf)(int32_t adx, int32_t ady, const void* context),
                const void* context);
  ~WindowWeights();
  WindowWeights(const WindowWeights&) = delete;
  WindowWeights& operator=(const WindowWeights&) = delete;

  uint32_t at(int32_t dx, int32_t dy);

 private:
  int32_t side_;
  uint32_t (*weightOf_)(int32_t, int32_t, const void*);
  const void* context_;
  uint32_t* weights_;
  uint8_t* known_;
};

#endif  // FINGERPRINT_ALGO_WINDOW_WEIGHTS_H_
