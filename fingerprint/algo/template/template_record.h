// The in-memory template of one enrolled finger: its views (feature records),
// the pairwise links between views, the coverage mosaic and the information
// block with the recognition view order, learning counters and version text.
//
// Link layout: for views u < v, links[views[v]->linkBase + u] joins view v to
// the older view u, and its transform maps view v's coordinates into view
// u's. The first view has linkBase 0 and owns the placeholder links[0]
// (tag 0, no transform).
//
// A template owns its views, links, their transforms and the mosaic; all of
// it comes from the library's memory hooks.
#ifndef FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_RECORD_H_
#define FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_RECORD_H_

#include <cstdint>

struct AlgImage;
struct FtrRecord;

inline constexpr uint32_t kMaxTemplateViews = 43;
inline constexpr uint32_t kMaxTemplateLinks = kMaxTemplateViews * (kMaxTemplateViews + 1) / 2;  // 946

inline constexpr int32_t kTemplateVersionBytes = 64;
inline constexpr char kTemplateVersion[] = "tessal_AlVersion_V1.01.02";
inline constexpr int32_t kTemplateInfoReservedBytes = 1024;
inline constexpr int32_t kTemplateInfoTailWords = 2;
// viewOrder marks an empty entry, and viewOrderEnd always holds, this value.
inline constexpr int32_t kNoView = -1;

struct ViewLink {
  uint32_t tag;          // inlier count behind the transform; 0 for a placeholder
  AlgImage* transform;   // 3 × 3 transform, or null for a placeholder; owned
};

// Stored byte for byte (as little-endian words) at the end of every
// serialised template: 1,284 bytes.
struct TemplateInfo {
  int32_t viewOrder[kMaxTemplateViews];  // view indices in recognition order, kNoView when empty
  int32_t viewOrderEnd;                  // kNoView
  char version[kTemplateVersionBytes];   // kTemplateVersion, NUL-padded
  uint8_t reserved[kTemplateInfoReservedBytes];
  int32_t learnCount;    // learning calls on this template
  int32_t refreshTotal;  // in-place view refreshes
  int32_t insertTotal;   // views added or recycled by learning
  int32_t tailReserved[kTemplateInfoTailWords];
};

inline constexpr int32_t kTemplateInfoBytes = 1284;
static_assert(sizeof(TemplateInfo) == kTemplateInfoBytes, "the information block is stored verbatim");

struct TemplateRecord {
  uint32_t nViews;  // 0 .. kMaxTemplateViews
  uint32_t nLinks;  // 0 .. kMaxTemplateLinks
  FtrRecord* views[kMaxTemplateViews];   // 0 .. nViews − 1 set, owned
  ViewLink* links[kMaxTemplateLinks];    // 0 .. nLinks − 1 set, owned
  AlgImage* mosaic;  // bit-packed coverage canvas (width counts bytes), null before the first view
  int32_t refView;   // view in whose frame the mosaic is drawn
  int32_t mosaicX;   // canvas pixel of the reference view's pixel (0, 0)
  int32_t mosaicY;
  int32_t mosaicState;  // 0 until enrolment anchors the mosaic on refView, then 1
  TemplateInfo info;
};

// A new empty template: no views, links or mosaic, mosaic fields 0, every
// viewOrder entry and viewOrderEnd kNoView, the version text set, counters
// and reserved bytes 0. Returns null when memory is exhausted. The caller
// owns the record and releases it with freeTemplate.
TemplateRecord* newTemplate();

// Releases every view (with its binary image), every link (with its
// transform), the mosaic and the record, and sets *record to null. record
// and *record must not be null.
void freeTemplate(TemplateRecord** record);

#endif  // FINGERPRINT_ALGO_TEMPLATE_TEMPLATE_RECORD_H_
