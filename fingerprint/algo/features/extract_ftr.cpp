/*
 * Turns one capture into a feature record. A 3 × 3 box blur of the capture feeds both the packed
 * binary image and the keypoint search. The keypoints are then flagged by the brightness of the
 * unsmoothed capture and partitioned by that flag, which has to wait until their positions are
 * known. The record is reset first and loses its image and keypoints again if memory runs out, so
 * a failed call leaves no partial result.
 */
#include "features/extract_ftr.h"

#include "core/alg_memory.h"
#include "features/keypoints.h"
#include "features/pyramid.h"
#include "features/smooth_image.h"

namespace {

uint16_t brightFlag(const AlgImage* capture, const FtrPoint& point) {
  const auto* pixels = static_cast<const uint8_t*>(capture->data);
  const int32_t w = capture->width;
  // Positions are Q8, so the shift drops the fraction: 2688 is pixel 10.
  const int32_t px = point.x >> 8;
  const int32_t py = point.y >> 8;
  // Reads one pixel on each side, so the point must lie at least one pixel inside the border. The
  // limit amounts to a mean just under 129: five pixels of 129 sum to 645 and give flag 1, five of
  // 128 do not.
  const int32_t sum = pixels[py * w + px] + pixels[py * w + px - 1] + pixels[py * w + px + 1] +
                      pixels[(py - 1) * w + px] + pixels[(py + 1) * w + px];
  return sum > kBrightCrossSum ? 1 : 0;
}

void exchange(FtrPoint* a, FtrPoint* b) {
  const FtrPoint held = *a;
  *a = *b;
  *b = held;
}

}  // namespace

AlgImage* packBinaryImage(const AlgImage* image) {
  AlgImage* out = createImage(image->width / 8, image->height, 1);
  if (out == nullptr) return nullptr;
  const auto* pixels = static_cast<const uint8_t*>(image->data);
  auto* bytes = static_cast<uint8_t*>(out->data);
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t k = 0; k < out->width; ++k) {
      uint32_t byte = 0;
      for (int32_t i = 0; i < 8; ++i) {
        if (pixels[y * image->width + 8 * k + i] > kBinaryThreshold) byte |= 1u << i;
      }
      bytes[y * out->width + k] = static_cast<uint8_t>(byte);
    }
  }
  return out;
}

int32_t splitByFlag(const AlgImage* capture, FtrPoint* points, int32_t n) {
  int32_t flag0Count = 0;
  for (int32_t k = 0; k < n; ++k) {
    points[k].flag = brightFlag(capture, points[k]);
    if (points[k].flag == 0) ++flag0Count;
  }
  // Nothing to exchange, and with n = 0 the index j would start at −1.
  if (n <= 1) return flag0Count;
  int32_t i = 0;
  int32_t j = n - 1;
  // i stops at a flag-1 record from the left, j at a flag-0 record from the right, and the two
  // change places. Flags 1, 0, 1, 0 become 0, 0, 1, 1 after one exchange, then j meets i and the
  // count 2 is returned. Order within a group is not kept.
  while (true) {
    while (i < j && points[i].flag == 0) ++i;
    if (i >= j) break;
    while (points[j].flag == 1) {
      --j;
      if (j <= i) return flag0Count;
    }
    exchange(&points[i], &points[j]);
    if (i >= j) break;
  }
  return flag0Count;
}

bool extractFtr(const AlgImage* capture, FtrRecord* record) {
  // Lets a record be reused: the previous binary image is released before a new one is stored.
  releaseImageRef(&record->image);
  record->nKeypoints = 0;
  record->flag0Count = 0;
  record->inMosaic = 0;
  record->linkBase = 0;
  record->quality = 0;
  record->learnState = 0;
  record->area = 0;
  record->ageRank = 0;
  record->refreshCount = 0;
  record->matchCount = 0;

  AlgImage* smoothed = createImage(capture->width, capture->height, 1);
  AlgImage* blurred = createImage(capture->width, capture->height, 2);
  AlgImage* widened = createImage(capture->width, capture->height, 2);
  bool ok = smoothed != nullptr && blurred != nullptr && widened != nullptr;
  if (ok) {
    // The blur works on 16-bit Q8 copies and returns to 8 bits afterwards.
    u8ToQ8(capture, widened);
    boxBlur3(widened, blurred);
    q8ToU8(blurred, smoothed);
    record->image = packBinaryImage(smoothed);
    // The keypoint search is skipped when packing failed.
    ok = record->image != nullptr && extractKeypoints(smoothed, record->points, &record->nKeypoints, 2);
  }
  if (ok) {
    record->flag0Count = splitByFlag(capture, record->points, record->nKeypoints);
  } else {
    // The binary image may already exist when the keypoint search runs out of memory, so it is
    // dropped too.
    releaseImageRef(&record->image);
    record->nKeypoints = 0;
  }
  releaseImageRef(&smoothed);
  releaseImageRef(&blurred);
  releaseImageRef(&widened);
  return ok;
}
