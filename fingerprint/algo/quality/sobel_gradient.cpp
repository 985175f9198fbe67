#include "quality/sobel_gradient.h"

namespace {

// The central difference along the derivative's direction at (along, across),
// 0 on the first and last line of that direction and outside the image.
struct CentralDifference {
  const uint8_t* p;
  int32_t width;
  int32_t height;
  bool alongX;

  int32_t at(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    if (alongX) {
      if (x == 0 || x == width - 1) return 0;
      return p[y * width + x + 1] - p[y * width + x - 1];
    }
    if (y == 0 || y == height - 1) return 0;
    return p[(y + 1) * width + x] - p[(y - 1) * width + x];
  }
};

}  // namespace

void gradientXY(const AlgImage* image, AlgImage* out, int32_t direction) {
  if (direction != kGradientAlongX && direction != kGradientAlongY) return;
  const int32_t w = image->width;
  const int32_t h = image->height;
  const CentralDifference d{static_cast<const uint8_t*>(image->data), w, h, direction == kGradientAlongX};
  auto* o = static_cast<int32_t*>(out->data);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int32_t v;
      if (direction == kGradientAlongX) {
        // Smoothing across rows; the edge rows fold their one neighbour in twice.
        if (y == 0) v = 2 * (d.at(x, 0) + d.at(x, 1));
        else if (y == h - 1) v = 2 * (d.at(x, h - 1) + d.at(x, h - 2));
        else v = d.at(x, y - 1) + 2 * d.at(x, y) + d.at(x, y + 1);
      } else {
        if (x == 0) v = 2 * (d.at(0, y) + d.at(1, y));
        else if (x == w - 1) v = 2 * (d.at(w - 1, y) + d.at(w - 2, y));
        else v = d.at(x - 1, y) + 2 * d.at(x, y) + d.at(x + 1, y);
      }
      o[y * w + x] = v;
    }
  }
}
