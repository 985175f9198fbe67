// Test support for the quality measures: owned AlgImage records, seeded
// images, and literal models of the filters written straight from their
// definitions (direct mirrored indexing, no padding buffers), so that the
// library's buffered passes are checked against an independent reading.
#ifndef FINGERPRINT_ALGO_QUALITY_TESTS_QUALITY_TEST_SUPPORT_H_
#define FINGERPRINT_ALGO_QUALITY_TESTS_QUALITY_TEST_SUPPORT_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "alg_image.h"

namespace quality_test {

// An AlgImage released at the end of the scope.
class OwnedImage {
 public:
  template <typename T>
  OwnedImage(int32_t width, int32_t height, const std::vector<T>& pixels)
      : image_(createImage(width, height, static_cast<int32_t>(sizeof(T)))) {
    std::memcpy(image_->data, pixels.data(), static_cast<size_t>(image_->size));
  }
  OwnedImage(int32_t width, int32_t height, int32_t elemBytes) : image_(createImage(width, height, elemBytes)) {
    std::memset(image_->data, 0, static_cast<size_t>(image_->size));
  }
  ~OwnedImage() { releaseImageRef(&image_); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;

  AlgImage* get() const { return image_; }
  template <typename T>
  T* pixels() const { return static_cast<T*>(image_->data); }

 private:
  AlgImage* image_;
};

// Deterministic pseudo-random bytes in [lo, hi].
inline std::vector<uint8_t> seededBytes(int32_t count, uint32_t seed, int32_t lo = 0, int32_t hi = 255) {
  std::vector<uint8_t> out(static_cast<size_t>(count));
  uint32_t s = seed * 2654435761u + 1;
  for (auto& v : out) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(lo + static_cast<int32_t>((s >> 16) % static_cast<uint32_t>(hi - lo + 1)));
  }
  return out;
}

// Mirror without repeating the edge: −1 → 1, n → n − 2.
inline int32_t mirror(int32_t i, int32_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * n - 2 - i;
  return i;
}

inline int64_t towardZero(int64_t v, int32_t shift) { return v < 0 ? -((-v) >> shift) : v >> shift; }

// Separable mirrored filter read literally: the horizontal value of padded
// row y is taken from image row mirror(y), then the vertical sum.
template <typename T>
std::vector<T> modelMirrorFilter(const std::vector<T>& p, int32_t h, int32_t w, const std::vector<int64_t>& k,
                                 int32_t rowShift, int64_t columnScale, int32_t columnShift) {
  const int32_t r = static_cast<int32_t>(k.size()) / 2;
  auto horizontal = [&](int32_t y, int32_t x) {
    int64_t sum = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(k.size()); ++i) {
      sum += k[static_cast<size_t>(i)] * static_cast<int64_t>(p[static_cast<size_t>(mirror(y, h) * w + mirror(x - r + i, w))]);
    }
    return towardZero(sum, rowShift);
  };
  std::vector<T> out(p.size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int64_t sum = 0;
      for (int32_t i = 0; i < static_cast<int32_t>(k.size()); ++i) sum += k[static_cast<size_t>(i)] * horizontal(y - r + i, x);
      out[static_cast<size_t>(y * w + x)] = static_cast<T>(towardZero(columnScale * sum, columnShift));
    }
  }
  return out;
}

inline std::vector<uint16_t> modelSmooth5Tap(const std::vector<uint16_t>& p, int32_t h, int32_t w) {
  return modelMirrorFilter<uint16_t>(p, h, w, {16, 64, 96, 64, 16}, 8, 1, 8);
}

inline std::vector<int32_t> modelTableSmooth(const std::vector<int32_t>& p, int32_t h, int32_t w) {
  return modelMirrorFilter<int32_t>(p, h, w, std::vector<int64_t>(15, 292), 16, 225, 16);
}

}  // namespace quality_test

#endif  // FINGERPRINT_ALGO_QUALITY_TESTS_QUALITY_TEST_SUPPORT_H_
