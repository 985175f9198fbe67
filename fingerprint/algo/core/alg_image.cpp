/*
 * Creates, shapes, copies and frees the heap-backed image record. Header and pixels are two
 * separate blocks, so creation gives the first back when the second fails, and release frees the
 * pixels while the header still holds their address.
 */
#include "core/alg_image.h"

#include "core/alg_memory.h"

AlgImage* createImage(int32_t width, int32_t height, int32_t elemBytes) {
  auto* img = static_cast<AlgImage*>(alg_malloc(sizeof(AlgImage)));
  if (img == nullptr) return nullptr;
  initImageHeader(img, width, height, elemBytes);
  img->data = alg_malloc(static_cast<size_t>(img->size));
  if (img->data == nullptr) {
    alg_free(img);
    return nullptr;
  }
  return img;
}

void initImageHeader(AlgImage* img, int32_t width, int32_t height, int32_t elemBytes) {
  img->width = width;
  img->height = height;
  img->elemBytes = elemBytes;
  img->step = width * elemBytes;
  img->size = width * height * elemBytes;
}

void releaseImage(AlgImage* img) {
  alg_free(img->data);
  alg_free(img);
}

void releaseImageRef(AlgImage** ref) {
  if (ref == nullptr || *ref == nullptr) return;
  releaseImage(*ref);
  *ref = nullptr;
}

void copyImage(const AlgImage* src, AlgImage* dst) {
  if (src == nullptr) return;
  // A smaller destination of the same element size gets a new buffer too:
  // copying into it would write past its end.
  if (dst->elemBytes != src->elemBytes || dst->size < src->size) {
    // The new buffer is obtained before the old one goes, so a failed allocation leaves dst whole.
    void* buffer = alg_malloc(static_cast<size_t>(src->size));
    if (buffer == nullptr) return;
    alg_free(dst->data);
    dst->data = buffer;
    dst->elemBytes = src->elemBytes;
  }
  dst->width = src->width;
  dst->height = src->height;
  dst->step = src->step;
  // In a kept larger buffer, size now understates the capacity, so a later bigger copy may
  // reallocate although it would have fitted.
  dst->size = src->size;
  alg_memcpy(dst->data, src->data, static_cast<size_t>(src->size));
}
