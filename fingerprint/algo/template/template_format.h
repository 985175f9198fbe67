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
// bases, reference view and view order are ones the library can index. The
// entries (GetSerializedTemplateSize, SerializeTemplate, DeserializeTemplate,
// DestroyTemplate) are declared in alg_template_api.h.
#ifndef FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_FORMAT_H_
#define FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_FORMAT_H_

#include <cstdint>

#include "core/alg_image.h"
#include "alg_template_api.h"
#include "features/ftr_record.h"
#include "template/template_record.h"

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

#endif  // FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_FORMAT_H_
