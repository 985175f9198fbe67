// The image descriptor check and copy shared by every entry that takes an
// FpImage.
#ifndef FINGERPRINT_ALGO_CORE_FP_IMAGE_H_
#define FINGERPRINT_ALGO_CORE_FP_IMAGE_H_

#include <cstdint>

#include "alg_api.h"
#include "frame_geometry.h"
#include "core/alg_image.h"

// The sensor's image side; every entry refuses any other size.
inline constexpr int16_t kSensorSide = kFrameWidth;
static_assert(kFrameWidth == kFrameHeight);

// True when img is not null, has data and is an 80 × 80 image of 8 bits per
// pixel and one channel.
bool isValidFpImage(const FpImage* img);

// A new 8-bit AlgImage (element size 1, step = width) holding a copy of a
// valid img's pixels. Returns null when memory is exhausted; the caller owns
// the result.
AlgImage* copyFpImage(const FpImage* img);

#endif  // FINGERPRINT_ALGO_CORE_FP_IMAGE_H_
