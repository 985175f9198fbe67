// The stored byte format of a template (TemplateBlob).
//
// All integers are 32-bit little-endian and the parts follow one another
// without gaps: nViews, nLinks; nViews view records; nLinks link records; the
// mosaic record; the 1,284-byte information block. Every field is written and
// read one by one, so the format does not depend on the host's pointer size,
// padding or byte order.
//
//   image record   size (0xFFFFFFFF alone for no image), width, height, step,
//                  elemBytes, then size data bytes
//   view record    image record of the binary image; nKeypoints; 32 bytes per
//                  keypoint (flag u16, x i16, y i16, angle i16, descriptor
//                  24 bytes); inMosaic, reserved[0], reserved[1], flag0Count,
//                  linkBase, quality, learnState, area, ageRank, refreshCount,
//                  matchCount
//   link record    tag; image record of the transform (3 × 3 × 4 or none)
//   mosaic record  image record of the canvas; refView, mosaicState, mosaicX,
//                  mosaicY
//
// A stored blob is not trusted: the reader accepts only blobs whose every
// record lies inside the given size and whose counts, image headers, link
// bases, reference view and view order are ones the library can index.
#ifndef FINGERPRINT_ALGO_TEMPLATE_FORMAT_H_
#define FINGERPRINT_ALGO_TEMPLATE_FORMAT_H_

#include <cstdint>

#include "alg_api.h"
#include "alg_image.h"
#include "ftr_record.h"
#include "template_record.h"

// Bytes of a blob header, a null image record and a present image header.
inline constexpr uint32_t kBlobHeaderBytes = 8;
inline constexpr uint32_t kNullImageRecordBytes = 4;
inline constexpr uint32_t kImageHeaderBytes = 20;
inline constexpr uint32_t kNullImageMarker = 0xFFFFFFFF;
inline constexpr uint32_t kStoredKeypointBytes = 32;
inline constexpr uint32_t kViewTailWords = 11;
inline constexpr uint32_t kMosaicWords = 4;

// Writers: each writes its object at destination and returns the bytes
// written; 0 when the object (except for images) or destination is null. A
// null image writes the 4-byte null marker.
uint32_t writeImageRecord(const AlgImage* image, uint8_t* destination);
uint32_t writeViewRecord(const FtrRecord* view, uint8_t* destination);
uint32_t writeLinkRecord(const ViewLink* link, uint8_t* destination);
uint32_t writeMosaicRecord(const TemplateRecord* record, uint8_t* destination);
uint32_t writeTemplateInfo(const TemplateInfo* info, uint8_t* destination);

// Byte count of the blob of *handle's template; 0 when handle is null or
// empty.
int32_t GetSerializedTemplateSize(TemplateHandle* handle);

// Writes the blob of *handle's template to buf, which the caller sized with
// GetSerializedTemplateSize. Returns ALG_OK, or ALG_BAD_PARAM (nothing
// written) when handle or buf is null or the handle is empty.
int32_t SerializeTemplate(TemplateHandle* handle, uint8_t* buf);

// Builds a new template and handle from the first bytes of buf (size bytes
// available) and writes the handle to *out; the caller owns it and releases
// it with DestroyTemplate. The template shares nothing with buf. Returns
// ALG_OK; ALG_BAD_PARAM when buf or out is null, size ≤ 0 or the blob is
// malformed; ALG_NO_MEMORY when memory runs out. On failure *out is not
// written and nothing is kept.
int32_t DeserializeTemplate(const uint8_t* buf, int32_t size, TemplateHandle** out);

// Releases *handle's template and the handle and sets *handle to null.
// Returns ALG_OK; ALG_BAD_PARAM when handle is null, and (after setting
// *handle to null) when *handle is null or holds no template.
int32_t DestroyTemplate(TemplateHandle** handle);

#endif  // FINGERPRINT_ALGO_TEMPLATE_FORMAT_H_
