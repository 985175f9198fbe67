// GainQua: the quality and valid-area verdict on one capture.
#include "alg_api.h"
#include "alg_memory.h"
#include "fp_image.h"
#include "quality/image_quality.h"
#include "quality/quality_verdict.h"
#include "quality/valid_area.h"

int32_t GainQua(FpImage* image, uint8_t* diffMap, int32_t* nQua, int32_t* nValidArea) {
  // Only the sensor's 80 × 80 is accepted: the spectrum holds 128 × 128 and
  // the measures divide by the pixel count.
  if (!isValidFpImage(image) || diffMap == nullptr || nQua == nullptr || nValidArea == nullptr) {
    if (nQua != nullptr) *nQua = 0;
    return ALG_BAD_PARAM;
  }
  AlgImage* capture = copyFpImage(image);
  AlgImage* map = createImage(image->width, image->height, 1);
  bool ok = capture != nullptr && map != nullptr;
  if (ok) {
    alg_memcpy(map->data, diffMap, static_cast<size_t>(map->size));
    // computeQuality leaves the foreground share in *nValidArea; the valid
    // area then replaces it.
    ok = computeQuality(capture, nQua, nValidArea) && computeValidArea(map, nValidArea);
  }
  releaseImageRef(&capture);
  releaseImageRef(&map);
  if (!ok) {
    *nQua = 0;
    *nValidArea = 0;
    return ALG_NO_MEMORY;
  }
  return qualityVerdict(*nQua, *nValidArea);
}
