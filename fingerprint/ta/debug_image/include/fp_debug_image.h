// Debug dump of frames as 8-bit greyscale BMP files in secure storage.
//
// Written only while saveImgFlag is set (callers check it); the path, e.g.
// "/data/system/vextal/B/bg.bmp", is the storage file's whole name. The file
// is a BMP with a 256-entry grey palette (entry i = i, i, i, 0): a 14-byte
// file header and a 40-byte information header (width, positive height,
// 1 plane, 8 bits, no compression), the palette, then the rows bottom-up
// from offset 1,078, each padded with zero bytes to a multiple of 4. The
// file is not truncated first: a longer old file keeps its tail beyond the
// size its header gives. Callers ignore the results: a dump never changes
// the operation that makes it.
#ifndef FINGERPRINT_TA_DEBUG_IMAGE_FP_DEBUG_IMAGE_H_
#define FINGERPRINT_TA_DEBUG_IMAGE_FP_DEBUG_IMAGE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Largest frame saveFrameImage converts: 128 × 128 pixels.
#define FP_DEBUG_IMAGE_MAX_PIXELS 16384

// Writes `height` rows of `width` 8-bit pixels (row 0 first at `pixels`,
// which stays the caller's) as the BMP file `path`. Returns 0, or -1 when
// pixels is null, width or height is not positive, the file would exceed
// 2^31 - 1 bytes, the file cannot be opened or a write fails (the file is
// then closed where it stopped).
int SaveImage(const char* path, const uint8_t* pixels, int32_t height, int32_t width);

// Saves a frame with SaveImage. bitsPerPixel 8: `frame` holds bytes, saved
// unchanged. bitsPerPixel 12: `frame` holds 16-bit little-endian samples of
// 12 bits, each saved as its top 8 bits. Returns SaveImage's result, or -1
// for another bitsPerPixel, a non-positive width or height or more than
// FP_DEBUG_IMAGE_MAX_PIXELS pixels (nothing is written then).
int saveFrameImage(const char* path, const void* frame, int32_t height, int32_t width, int32_t bitsPerPixel);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_DEBUG_IMAGE_FP_DEBUG_IMAGE_H_
