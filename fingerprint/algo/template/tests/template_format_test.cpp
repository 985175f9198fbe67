/*
 * Checks the stored template format against bytes built independently of the library's writers.
 * The same field constants feed two paths: one fills an in-memory template, the other appends the
 * expected bytes with named offsets. Tests compare the serialised form with those bytes, read it
 * back, and use the offsets to change single words and see which blobs are refused. Templates live
 * in owning handles, so the heap-checking fixture also shows whether a failed read or a destroy
 * leaves blocks behind.
 */
#include "template/template_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/alg_memory.h"
#include "testing/heap_checked_test.h"
#include "testing/test_allocator.h"

namespace {

class TemplateFormat : public HeapCheckedTest {};

using Bytes = std::vector<uint8_t>;

// Little-endian byte builder for the expected blobs, with named offsets.
class ByteWriter {
 public:
  // Shifting out the low byte first fixes the order on any host: 1284 (0x504) becomes 04 05 00 00.
  ByteWriter& word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteWriter& half(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  ByteWriter& raw(const Bytes& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  ByteWriter& zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Names the offset of the next byte to be appended, so it must be called before that field is
  // written. Two names may share an offset, as info and viewOrder do; using a name again would
  // move it.
  ByteWriter& mark(const std::string& name) {
    offsets_[name] = bytes_.size();
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  size_t at(const std::string& name) const { return offsets_.at(name); }

 private:
  Bytes bytes_;
  std::map<std::string, size_t> offsets_;
};

Bytes pattern(size_t n, uint8_t seed) {
  Bytes out(n);
  // The sum wraps modulo 256. Without the i >> 5 term the bytes would repeat every 256 positions;
  // with it, seed 3 gives 3 at index 0 but 11 at index 256, so data shifted by a whole period is
  // still noticed.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 5));
  return out;
}

// The data must not be longer than the new image's buffer, because its full length is copied;
// callers pass width × height × elemBytes bytes, such as 3 × 3 × 4 = 36 for a transform.
AlgImage* imageWith(int32_t width, int32_t height, int32_t elemBytes, const Bytes& data) {
  AlgImage* image = createImage(width, height, elemBytes);
  std::memcpy(image->data, data.data(), data.size());
  return image;
}

struct KeypointFields {
  uint16_t flag;
  int16_t x, y, angle;
  uint8_t seed;
};

// Source for both buildView and writeViewBytes, so a view and its expected bytes cannot drift
// apart.
struct ViewFields {
  uint8_t imageSeed;
  std::vector<KeypointFields> keypoints;
  int32_t tail[11];  // stored order
};

FtrRecord* buildView(const ViewFields& fields) {
  FtrRecord* view = newFtrRecord();
  view->image = imageWith(10, 80, 1, pattern(800, fields.imageSeed));
  view->nKeypoints = static_cast<int32_t>(fields.keypoints.size());
  for (size_t k = 0; k < fields.keypoints.size(); ++k) {
    const KeypointFields& p = fields.keypoints[k];
    view->points[k].flag = p.flag;
    view->points[k].x = p.x;
    view->points[k].y = p.y;
    view->points[k].angle = p.angle;
    const Bytes descriptor = pattern(24, p.seed);
    std::memcpy(view->points[k].descriptor, descriptor.data(), 24);
  }
  // The tail is assigned by field name, which ties each stored position to one member: t[4], for
  // instance, is linkBase, found 16 bytes into the stored tail.
  const int32_t* t = fields.tail;
  view->inMosaic = t[0];
  view->reserved[0] = t[1];
  view->reserved[1] = t[2];
  view->flag0Count = t[3];
  view->linkBase = t[4];
  view->quality = t[5];
  view->learnState = t[6];
  view->area = t[7];
  view->ageRank = t[8];
  view->refreshCount = t[9];
  view->matchCount = t[10];
  return view;
}

void writeViewBytes(ByteWriter* w, const ViewFields& fields, const std::string& name) {
  // The five header words are size, width, height, step and elemBytes: 10 × 80 × 1 = 800 bytes
  // with a step of 10.
  w->mark(name + ".image").word(800).word(10).word(80).word(10).word(1).raw(pattern(800, fields.imageSeed));
  w->mark(name + ".nKeypoints").word(static_cast<uint32_t>(fields.keypoints.size()));
  for (const KeypointFields& p : fields.keypoints) {
    // Four 16-bit fields take 8 bytes and the descriptor 24, which makes the 32 bytes of a stored
    // keypoint. Negative values keep their two's complement bits through the cast.
    w->half(p.flag).half(static_cast<uint16_t>(p.x)).half(static_cast<uint16_t>(p.y));
    w->half(static_cast<uint16_t>(p.angle)).raw(pattern(24, p.seed));
  }
  w->mark(name + ".tail");
  for (int32_t v : fields.tail) w->word(static_cast<uint32_t>(v));
  w->mark(name + ".end");
}

// A null transform yields a placeholder link; otherwise nine 32-bit values are copied into an
// image the link owns.
ViewLink* buildLink(uint32_t tag, const int32_t* transform) {
  auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
  link->tag = tag;
  link->transform = nullptr;
  if (transform != nullptr) {
    Bytes data(36);
    std::memcpy(data.data(), transform, 36);
    link->transform = imageWith(3, 3, 4, data);
  }
  return link;
}

struct HandleDeleter {
  void operator()(TemplateHandle* handle) const {
    // DestroyTemplate nulls the pointer it is given, which here is only the deleter's own
    // parameter.
    if (handle != nullptr) DestroyTemplate(&handle);
  }
};
using HandlePtr = std::unique_ptr<TemplateHandle, HandleDeleter>;

// The handle takes over the record with its views, links and mosaic, so tests must not free the
// record themselves.
HandlePtr wrap(TemplateRecord* record) {
  auto* handle = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  handle->record = record;
  return HandlePtr(handle);
}

Bytes serialize(TemplateHandle* handle) {
  // The buffer starts as 0xEE, so a byte the writer skips shows up instead of passing for an
  // expected zero.
  Bytes out(static_cast<size_t>(GetSerializedTemplateSize(handle)), 0xEE);
  EXPECT_EQ(SerializeTemplate(handle, out.data()), ALG_OK);
  return out;
}

// Two views, the placeholder link and one real link, a grown mosaic and
// non-zero counters.
const ViewFields kView0{3, {{0, 2560, 5120, -1200, 9}, {1, 300, -45, 12866, 77}}, {1, 0, 0, 1, 0, 88, 0, 6400, 0, 0, 5}};
// The fifth tail word gives this view linkBase 1, so its link to view 0 is links[1 + 0].
const ViewFields kView1{150, {{0, 10240, 128, 3217, 200}}, {1, 0, 0, 1, 1, 91, 1, 1234, 1, 2, 3}};
const int32_t kLinkTransform[9] = {250, -30, 1024, 31, 251, -2048, 0, 0, 1};

struct Golden {
  HandlePtr handle;
  ByteWriter expected;
};

Golden buildGolden() {
  TemplateRecord* record = newTemplate();
  record->nViews = 2;
  record->views[0] = buildView(kView0);
  record->views[1] = buildView(kView1);
  record->nLinks = 2;
  // Slot 0 is the first view's placeholder; slot 1 joins view 1 to view 0 with tag 7.
  record->links[0] = buildLink(0, nullptr);
  record->links[1] = buildLink(7, kLinkTransform);
  record->mosaic = imageWith(15, 83, 1, pattern(15 * 83, 61));
  record->refView = 1;
  record->mosaicX = 16;
  record->mosaicY = 3;
  record->mosaicState = 1;
  // The order is deliberately not 0, 1, so a writer that stored plain indices would be caught.
  record->info.viewOrder[0] = 1;
  record->info.viewOrder[1] = 0;
  record->info.learnCount = 4;
  record->info.refreshTotal = 2;
  record->info.insertTotal = 1;

  Golden g{wrap(record), {}};
  ByteWriter& w = g.expected;
  w.mark("nViews").word(2).mark("nLinks").word(2);
  writeViewBytes(&w, kView0, "view0");
  writeViewBytes(&w, kView1, "view1");
  w.mark("link0").word(0).word(0xFFFFFFFF);
  // The size word is 3 × 3 × 4 = 36 and the step 3 × 4 = 12 bytes.
  w.mark("link1").word(7).mark("link1.image").word(36).word(3).word(3).word(12).word(4);
  for (int32_t v : kLinkTransform) w.word(static_cast<uint32_t>(v));
  w.mark("mosaic").word(15 * 83).word(15).word(83).word(15).word(1).raw(pattern(15 * 83, 61));
  // The stored order is refView, mosaicState, mosaicX, mosaicY, unlike the struct, where
  // mosaicState comes last.
  w.mark("refView").word(1).word(1).word(16).word(3);
  w.mark("info").mark("viewOrder").word(1).word(0);
  // Two entries are used, so 41 empty ones follow; the separate word after them is viewOrderEnd.
  for (int i = 2; i < 43; ++i) w.word(0xFFFFFFFF);
  w.word(0xFFFFFFFF);
  const std::string version = "tessal_AlVersion_V1.01.02";
  w.raw(Bytes(version.begin(), version.end())).zeros(64 - version.size());
  // The reserved bytes are followed by learnCount, refreshTotal, insertTotal and two zero tail
  // words. The block adds up to 176 + 64 + 1024 + 12 + 8 = 1284 bytes.
  w.zeros(1024).word(4).word(2).word(1).word(0).word(0);
  return g;
}

TEST_F(TemplateFormat, GoldenBytesOfAHandBuiltTemplate) {
  Golden g = buildGolden();
  const Bytes blob = serialize(g.handle.get());
  EXPECT_EQ(blob, g.expected.bytes());
  EXPECT_EQ(blob.size() - g.expected.at("info"), 1284u);
  // The version text starts after 43 order entries and viewOrderEnd, 44 × 4 = 176 bytes in, and
  // its NUL padding lets it be read as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob[g.expected.at("info") + 176])),
            "tessal_AlVersion_V1.01.02");
}

TEST_F(TemplateFormat, SerializeDeserializeSerializeIsIdentical) {
  Golden g = buildGolden();
  const Bytes first = serialize(g.handle.get());
  TemplateHandle* raw = nullptr;
  ASSERT_EQ(DeserializeTemplate(first.data(), static_cast<int32_t>(first.size()), &raw), ALG_OK);
  HandlePtr copy(raw);
  EXPECT_EQ(serialize(copy.get()), first);

  const TemplateRecord* r = copy->record;
  EXPECT_NE(r, g.handle->record);
  EXPECT_EQ(r->views[1]->points[0].angle, 3217);
  EXPECT_EQ(r->views[1]->linkBase, 1);
  // This field has no place in the stored bytes, so a freshly read view must show 0.
  EXPECT_EQ(r->views[0]->spare, 0);
  EXPECT_EQ(r->links[0]->transform, nullptr);
  EXPECT_EQ(static_cast<const int32_t*>(r->links[1]->transform->data)[5], -2048);
  EXPECT_EQ(r->mosaic->width, 15);
  EXPECT_EQ(r->mosaicX, 16);
  EXPECT_EQ(r->info.learnCount, 4);
}

// Sizes: 8 + views + links + mosaic + 1,284.
TEST_F(TemplateFormat, SizesOfEmptyAndOneViewTemplates) {
  HandlePtr empty = wrap(newTemplate());
  // 8 header bytes, a mosaic record of 4 + 16 bytes for the null marker and its four words, and
  // the 1,284-byte block make 1,312.
  EXPECT_EQ(GetSerializedTemplateSize(empty.get()), 1312);
  ByteWriter emptyBytes;
  emptyBytes.word(0).word(0).word(0xFFFFFFFF).word(0).word(0).word(0).word(0);
  const Bytes blob = serialize(empty.get());
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 28), emptyBytes.bytes());

  // 180 is the largest keypoint count the reader accepts; 181 is among the refused cases further
  // down.
  for (int32_t n : {0, 1, 180}) {
    TemplateRecord* record = newTemplate();
    ViewFields fields{1, {}, {0, 0, 0, n, 0, 70, 0, 6400, 0, 0, 0}};
    for (int32_t k = 0; k < n; ++k) fields.keypoints.push_back({0, static_cast<int16_t>(k), 0, 0, 1});
    record->nViews = 1;
    record->views[0] = buildView(fields);
    record->nLinks = 1;
    record->links[0] = buildLink(0, nullptr);
    record->mosaic = imageWith(10, 80, 1, Bytes(800, 0xFF));
    record->info.viewOrder[0] = 0;
    HandlePtr handle = wrap(record);
    // The constant is 8 for the header, 20 + 800 + 4 + 44 = 868 for the view, 8 for the
    // placeholder link, 20 + 800 + 16 = 836 for the mosaic and 1,284 for the block; each keypoint
    // adds 32.
    EXPECT_EQ(GetSerializedTemplateSize(handle.get()), 3004 + 32 * n);
    EXPECT_EQ(serialize(handle.get()).size(), static_cast<size_t>(3004 + 32 * n));
  }
}

TEST_F(TemplateFormat, EntriesRefuseNullAndEmptyArguments) {
  uint8_t buffer[2000];
  // A recognisable non-null value that is only compared, not followed: it shows that a refused
  // read leaves out untouched rather than nulling it.
  TemplateHandle* out = reinterpret_cast<TemplateHandle*>(&buffer[0]);
  // This handle is on the stack, so it goes only to the size and write entries; DestroyTemplate
  // would try to free it.
  TemplateHandle emptyHandle{nullptr};
  HandlePtr empty = wrap(newTemplate());
  const Bytes blob = serialize(empty.get());

  EXPECT_EQ(GetSerializedTemplateSize(nullptr), 0);
  EXPECT_EQ(GetSerializedTemplateSize(&emptyHandle), 0);
  EXPECT_EQ(SerializeTemplate(nullptr, buffer), ALG_BAD_PARAM);
  EXPECT_EQ(SerializeTemplate(&emptyHandle, buffer), ALG_BAD_PARAM);
  EXPECT_EQ(SerializeTemplate(empty.get(), nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(DeserializeTemplate(nullptr, 1312, &out), ALG_BAD_PARAM);
  EXPECT_EQ(DeserializeTemplate(blob.data(), 1312, nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(DeserializeTemplate(blob.data(), 0, &out), ALG_BAD_PARAM);
  EXPECT_EQ(DeserializeTemplate(blob.data(), -5, &out), ALG_BAD_PARAM);
  EXPECT_EQ(out, reinterpret_cast<TemplateHandle*>(&buffer[0])) << "out not written";

  TemplateHandle* handle = nullptr;
  EXPECT_EQ(DestroyTemplate(nullptr), ALG_BAD_PARAM);
  EXPECT_EQ(DestroyTemplate(&handle), ALG_BAD_PARAM);
  // An allocated handle without a record is freed (the fixture fails on a leak).
  auto* hollow = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  hollow->record = nullptr;
  EXPECT_EQ(DestroyTemplate(&hollow), ALG_BAD_PARAM);
  EXPECT_EQ(hollow, nullptr);
  ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &handle), ALG_OK);
  EXPECT_EQ(DestroyTemplate(&handle), ALG_OK);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(DestroyTemplate(&handle), ALG_BAD_PARAM);
}

// Overwrites four bytes in the same order as ByteWriter::word; the offset must leave room for all
// four.
void putWord(Bytes* blob, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*blob)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads the blob and releases the result, so callers compare only the status. It also checks that
// the handle is set on success and stays null on failure.
int32_t deserializeStatus(const Bytes& blob) {
  TemplateHandle* handle = nullptr;
  const int32_t status = DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &handle);
  if (status == ALG_OK) {
    EXPECT_NE(handle, nullptr);
    DestroyTemplate(&handle);
  } else {
    EXPECT_EQ(handle, nullptr);
  }
  return status;
}

TEST_F(TemplateFormat, EveryTruncationIsRefused) {
  const Bytes blob = buildGolden().expected.bytes();
  // The information block is mandatory and comes last, so even a blob one byte short must fail.
  // Each prefix is copied to a vector of exactly its own size.
  for (size_t size = 1; size < blob.size(); ++size) {
    ASSERT_EQ(deserializeStatus(Bytes(blob.begin(), blob.begin() + size)), ALG_BAD_PARAM) << size;
  }
}

// One word of the golden blob changed: refused or accepted as the case says.
TEST_F(TemplateFormat, MalformedBlobsAreRefused) {
  const Golden g = buildGolden();
  const ByteWriter& at = g.expected;
  // Offsets are a named mark plus 4 bytes per word. In an image record +4 is the width, +8 the
  // height, +12 the step and +16 elemBytes; tail + 16 is linkBase and refView + 8 is mosaicX. With
  // two links, view 1 may have link base 0 or 1 but not 2. Order entries 0 and 1 must name
  // existing views, while entry 2, past nViews, may hold a stale 2 but not 43 or -2.
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    int32_t status;
  } cases[] = {
      {"44 views", at.at("nViews"), 44, ALG_BAD_PARAM},
      {"947 links", at.at("nLinks"), 947, ALG_BAD_PARAM},
      {"181 keypoints", at.at("view1.nKeypoints"), 181, ALG_BAD_PARAM},
      {"negative keypoints", at.at("view1.nKeypoints"), 0xFFFFFFFF, ALG_BAD_PARAM},
      {"view without image", at.at("view0.image"), 0xFFFFFFFF, ALG_BAD_PARAM},
      {"view image size off by one", at.at("view0.image"), 801, ALG_BAD_PARAM},
      {"view image 11 bytes wide", at.at("view0.image") + 4, 11, ALG_BAD_PARAM},
      {"view image step", at.at("view0.image") + 12, 11, ALG_BAD_PARAM},
      {"view image 16-bit", at.at("view0.image") + 16, 2, ALG_BAD_PARAM},
      {"transform 4 wide", at.at("link1.image") + 4, 4, ALG_BAD_PARAM},
      {"transform of 2-byte values", at.at("link1.image") + 16, 2, ALG_BAD_PARAM},
      {"transform size 0", at.at("link1.image"), 0, ALG_BAD_PARAM},
      {"mosaic 76 bytes wide", at.at("mosaic") + 4, 76, ALG_BAD_PARAM},
      {"mosaic 801 rows", at.at("mosaic") + 8, 801, ALG_BAD_PARAM},
      {"mosaic size not width × height", at.at("mosaic"), 75 * 800, ALG_BAD_PARAM},
      {"link base past the links", at.at("view1.tail") + 16, 2, ALG_BAD_PARAM},
      {"negative link base", at.at("view0.tail") + 16, 0xFFFFFFFF, ALG_BAD_PARAM},
      {"reference view 2 of 2", at.at("refView"), 2, ALG_BAD_PARAM},
      {"negative reference view", at.at("refView"), 0xFFFFFFFF, ALG_BAD_PARAM},
      {"view order names view 2", at.at("viewOrder"), 2, ALG_BAD_PARAM},
      {"view order empty within nViews", at.at("viewOrder") + 4, 0xFFFFFFFF, ALG_BAD_PARAM},
      {"view order entry 43", at.at("viewOrder") + 20, 43, ALG_BAD_PARAM},
      {"view order entry -2", at.at("viewOrder") + 20, 0xFFFFFFFE, ALG_BAD_PARAM},
      {"stale view order entry after a dropped view", at.at("viewOrder") + 8, 2, ALG_OK},
      {"link base 0 for view 1", at.at("view1.tail") + 16, 0, ALG_OK},
      {"any tag", at.at("link1"), 0xFFFFFFFF, ALG_OK},
      {"any mosaic origin", at.at("refView") + 8, 0x80000000, ALG_OK},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one word differs from the golden bytes.
    Bytes blob = g.expected.bytes();
    putWord(&blob, c.offset, c.value);
    EXPECT_EQ(deserializeStatus(blob), c.status) << c.name;
  }
}

TEST_F(TemplateFormat, TrailingBytesAreIgnored) {
  Golden g = buildGolden();
  Bytes blob = g.expected.bytes();
  const size_t size = blob.size();
  blob.resize(size + 100, 0x5A);
  TemplateHandle* raw = nullptr;
  ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &raw), ALG_OK);
  HandlePtr copy(raw);
  // Only the first size bytes are expected back, so the padding must not reach the template.
  EXPECT_EQ(serialize(copy.get()), Bytes(blob.begin(), blob.begin() + size));
}

// Every allocation of a successful read fails in turn: the reader reports
// ALG_NO_MEMORY and keeps nothing.
TEST_F(TemplateFormat, RunningOutOfMemoryWhileReadingKeepsNothing) {
  // The golden template is a temporary destroyed at the end of this statement, so none of its
  // blocks are live when the counters are reset.
  const Bytes blob = buildGolden().expected.bytes();
  const int32_t size = static_cast<int32_t>(blob.size());
  test_allocator::reset();
  TemplateHandle* handle = nullptr;
  ASSERT_EQ(DeserializeTemplate(blob.data(), size, &handle), ALG_OK);
  // This successful read sets how many failure points the loop has to try.
  const int64_t allocations = test_allocator::stats().allocations;
  DestroyTemplate(&handle);
  for (int64_t k = 1; k <= allocations; ++k) {
    const int64_t live = test_allocator::stats().liveBlocks;
    test_allocator::failAllocation(k);
    // Pointing out at a local handle distinguishes an untouched out from one that was nulled or
    // overwritten.
    TemplateHandle sentinel{nullptr};
    TemplateHandle* out = &sentinel;
    EXPECT_EQ(DeserializeTemplate(blob.data(), size, &out), ALG_NO_MEMORY) << "allocation " << k;
    EXPECT_EQ(out, &sentinel) << "allocation " << k;
    EXPECT_EQ(test_allocator::stats().liveBlocks, live) << "allocation " << k;
  }
  // The loop numbers allocations from 1, so 0 selects none.
  test_allocator::failAllocation(0);
}

}  // namespace
