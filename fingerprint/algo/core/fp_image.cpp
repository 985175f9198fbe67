/*
 * Checks a caller's image descriptor and duplicates its pixels; the copy reads img without any
 * test, so the check must come first.
 */
#include "core/fp_image.h"

#include "core/alg_memory.h"

bool isValidFpImage(const FpImage* img) {
  return img != nullptr && img->data != nullptr && img->bitsPerPixel == 8 && img->channels == 1 &&
         img->width == kSensorSide && img->height == kSensorSide;
}

AlgImage* copyFpImage(const FpImage* img) {
  AlgImage* copy = createImage(img->width, img->height, 1);
  if (copy != nullptr) alg_memcpy(copy->data, img->data, static_cast<size_t>(copy->size));
  return copy;
}
