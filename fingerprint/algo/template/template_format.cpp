/*
 * Converts a template between its in-memory record and a flat little-endian blob: the view and
 * link counts, then the views, the links, the mosaic and the template info. Size functions,
 * writers and readers each walk this same layout, so a change to one needs the same change in the
 * others. A caller asks GetSerializedTemplateSize for the buffer length before SerializeTemplate.
 * Loading runs through a BlobReader whose first failure sticks, checks sizes and counts before
 * using them, and compares the indices between records once everything is read.
 */
#include "template/template_format.h"

#include "core/alg_memory.h"

namespace {

// What an image record may hold, by the kind of image it stores.
struct ImageShape {
  // When false, a stored null marker makes the blob malformed instead of yielding no image.
  bool nullable;
  int32_t minWidth, maxWidth;
  int32_t minHeight, maxHeight;
  int32_t elemBytes;
};

// A view's bit-packed 80 × 80 binary image.
constexpr ImageShape kViewImageShape{false, 10, 10, 80, 80, 1};
// A link's 3 × 3 transform of 32-bit values, or none for a placeholder.
constexpr ImageShape kTransformShape{true, 3, 3, 3, 3, 4};
// The bit-packed coverage canvas: at most 600 pixels (75 bytes) × 800 rows.
constexpr ImageShape kMosaicShape{true, 1, 75, 1, 800, 1};

// Writing single bytes keeps the format independent of the host's byte order and of alignment:
// 0x01020304 is stored as 04 03 02 01.
void putWord(uint8_t* destination, uint32_t value) {
  destination[0] = static_cast<uint8_t>(value);
  destination[1] = static_cast<uint8_t>(value >> 8);
  destination[2] = static_cast<uint8_t>(value >> 16);
  destination[3] = static_cast<uint8_t>(value >> 24);
}

void putHalf(uint8_t* destination, uint16_t value) {
  destination[0] = static_cast<uint8_t>(value);
  destination[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t getWord(const uint8_t* source) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(source[0]) | static_cast<uint32_t>(source[1]) << 8 |
         static_cast<uint32_t>(source[2]) << 16 | static_cast<uint32_t>(source[3]) << 24;
}

uint16_t getHalf(const uint8_t* source) {
  return static_cast<uint16_t>(source[0] | source[1] << 8);
}

// Must agree with the bytes writeImageRecord produces, since the buffer is sized from it: a null
// image is the marker alone, any other a header plus its pixels.
uint32_t imageRecordSize(const AlgImage* image) {
  return image == nullptr ? kNullImageRecordBytes
                          : kImageHeaderBytes + static_cast<uint32_t>(image->size);
}

// The 4 is the keypoint count word. Only the nKeypoints points in use are stored, so the size
// varies from view to view.
uint32_t viewRecordSize(const FtrRecord* view) {
  return imageRecordSize(view->image) + 4 + kStoredKeypointBytes * static_cast<uint32_t>(view->nKeypoints) +
         4 * kViewTailWords;
}

uint32_t linkRecordSize(const ViewLink* link) { return 4 + imageRecordSize(link->transform); }

// The view's tail words in stored order.
void viewTail(const FtrRecord* view, int32_t tail[kViewTailWords]) {
  // This order is the stored format. setViewTail lists the same fields in the same order; moving
  // an entry in just one of them would load values into the wrong fields.
  const int32_t words[kViewTailWords] = {view->inMosaic,   view->reserved[0], view->reserved[1],
                                         view->flag0Count, view->linkBase,    view->quality,
                                         view->learnState, view->area,        view->ageRank,
                                         view->refreshCount, view->matchCount};
  for (uint32_t i = 0; i < kViewTailWords; ++i) tail[i] = words[i];
}

void setViewTail(FtrRecord* view, const int32_t tail[kViewTailWords]) {
  int32_t* const fields[kViewTailWords] = {&view->inMosaic,   &view->reserved[0], &view->reserved[1],
                                           &view->flag0Count, &view->linkBase,    &view->quality,
                                           &view->learnState, &view->area,        &view->ageRank,
                                           &view->refreshCount, &view->matchCount};
  for (uint32_t i = 0; i < kViewTailWords; ++i) *fields[i] = tail[i];
}

// DeserializeTemplate maps kMalformed to ALG_BAD_PARAM and kNoMemory to ALG_NO_MEMORY, so a caller
// can tell a bad blob from a lack of memory.
enum class ReadStatus { kOk, kMalformed, kNoMemory };

// Bounded reading position in an untrusted blob. After the first failure
// every read yields zeros and the status stays.
struct BlobReader {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t offset;
  ReadStatus status;

  bool ok() const { return status == ReadStatus::kOk; }
  void fail(ReadStatus why) {
    // Keeping the first reason stops a later read from replacing it, so running out of memory is
    // still reported as such.
    if (status == ReadStatus::kOk) status = why;
  }
  // The next count bytes, or null (and malformed) when they run past size.
  const uint8_t* take(uint32_t count) {
    if (!ok()) return nullptr;
    // offset never passes size, so the subtraction cannot wrap, whereas offset + count could for a
    // large count. With size 10 and offset 8, a request for 4 exceeds the remaining 2 and fails.
    if (count > size - offset) {
      fail(ReadStatus::kMalformed);
      return nullptr;
    }
    const uint8_t* at = bytes + offset;
    offset += count;
    return at;
  }
  uint32_t word() {
    const uint8_t* at = take(4);
    // A zero can be a stored value or the sign of a failure, so callers consult ok() before
    // relying on it.
    return at == nullptr ? 0 : getWord(at);
  }
  int32_t signedWord() { return static_cast<int32_t>(word()); }
};

bool shapeAllows(const ImageShape& shape, int32_t width, int32_t height, int32_t step, int32_t elemBytes,
                 uint32_t size) {
  // The order matters: width, height and element size are bounded before they are multiplied, so
  // the products cannot overflow. A view image of 10 × 80 bytes needs step 10 and size 800.
  return width >= shape.minWidth && width <= shape.maxWidth && height >= shape.minHeight &&
         height <= shape.maxHeight && elemBytes == shape.elemBytes && step == width * elemBytes &&
         size == static_cast<uint32_t>(step) * static_cast<uint32_t>(height);
}

// Reads one image record of the given shape; null for a stored null image
// or on failure (see reader.status).
AlgImage* readImageRecord(BlobReader* reader, const ImageShape& shape) {
  // The first word is either the pixel byte count or the null marker; after the marker no further
  // header words follow.
  const uint32_t size = reader->word();
  if (!reader->ok()) return nullptr;
  if (size == kNullImageMarker) {
    if (!shape.nullable) reader->fail(ReadStatus::kMalformed);
    return nullptr;
  }
  const int32_t width = reader->signedWord();
  const int32_t height = reader->signedWord();
  const int32_t step = reader->signedWord();
  const int32_t elemBytes = reader->signedWord();
  if (!reader->ok()) return nullptr;
  // Checked before anything is allocated, so the blob cannot ask for more than its shape permits;
  // the largest mosaic is 75 × 800 = 60000 bytes.
  if (!shapeAllows(shape, width, height, step, elemBytes, size)) {
    reader->fail(ReadStatus::kMalformed);
    return nullptr;
  }
  // Taking the bytes before creating the image means a truncated blob fails without an allocation
  // to undo.
  const uint8_t* data = reader->take(size);
  if (data == nullptr) return nullptr;
  AlgImage* image = createImage(width, height, elemBytes);
  if (image == nullptr) {
    reader->fail(ReadStatus::kNoMemory);
    return nullptr;
  }
  alg_memcpy(image->data, data, size);
  return image;
}

void readKeypoint(const uint8_t* stored, FtrPoint* point) {
  point->flag = getHalf(stored);
  point->x = static_cast<int16_t>(getHalf(stored + 2));
  point->y = static_cast<int16_t>(getHalf(stored + 4));
  point->angle = static_cast<int16_t>(getHalf(stored + 6));
  for (int32_t w = 0; w < kDescriptorWords; ++w) point->descriptor[w] = getWord(stored + 8 + 4 * w);
}

FtrRecord* readViewRecord(BlobReader* reader) {
  AlgImage* image = readImageRecord(reader, kViewImageShape);
  const int32_t nKeypoints = reader->signedWord();
  if (reader->ok() && (nKeypoints < 0 || nKeypoints > kMaxKeypoints)) reader->fail(ReadStatus::kMalformed);
  // With a count out of range the reader has already failed, so take returns null whatever this
  // product comes to.
  const uint8_t* stored = reader->take(kStoredKeypointBytes * static_cast<uint32_t>(nKeypoints));
  int32_t tail[kViewTailWords];
  for (int32_t& word : tail) word = reader->signedWord();
  // The record is created only after all its parts have been read, so the image is the one thing
  // to release on failure.
  FtrRecord* view = reader->ok() ? newFtrRecord() : nullptr;
  if (reader->ok() && view == nullptr) reader->fail(ReadStatus::kNoMemory);
  if (!reader->ok()) {
    releaseImageRef(&image);
    return nullptr;
  }
  view->image = image;
  view->nKeypoints = nKeypoints;
  for (int32_t k = 0; k < nKeypoints; ++k) readKeypoint(stored + kStoredKeypointBytes * k, &view->points[k]);
  setViewTail(view, tail);
  return view;
}

ViewLink* readLinkRecord(BlobReader* reader) {
  const uint32_t tag = reader->word();
  AlgImage* transform = readImageRecord(reader, kTransformShape);
  // Nothing leaks here: readImageRecord returns null whenever the reader has failed, so there is
  // no transform to release.
  if (!reader->ok()) return nullptr;
  auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
  if (link == nullptr) {
    releaseImageRef(&transform);
    reader->fail(ReadStatus::kNoMemory);
    return nullptr;
  }
  link->tag = tag;
  link->transform = transform;
  return link;
}

void readMosaicRecord(BlobReader* reader, TemplateRecord* record) {
  // The image goes into the record at once, so on a later failure it is released with the record.
  // The words that follow must keep the order used in writeMosaicRecord.
  record->mosaic = readImageRecord(reader, kMosaicShape);
  record->refView = reader->signedWord();
  record->mosaicState = reader->signedWord();
  record->mosaicX = reader->signedWord();
  record->mosaicY = reader->signedWord();
}

void readTemplateInfo(BlobReader* reader, TemplateInfo* info) {
  // After a failure the entries become zero, which does no harm because DeserializeTemplate then
  // discards the whole record.
  for (int32_t& entry : info->viewOrder) entry = reader->signedWord();
  info->viewOrderEnd = reader->signedWord();
  const uint8_t* version = reader->take(kTemplateVersionBytes);
  // take returns null after a failure, unlike the word reads, so the block copies need their own
  // test.
  if (version != nullptr) alg_memcpy(info->version, version, kTemplateVersionBytes);
  const uint8_t* reserved = reader->take(kTemplateInfoReservedBytes);
  if (reserved != nullptr) alg_memcpy(info->reserved, reserved, kTemplateInfoReservedBytes);
  info->learnCount = reader->signedWord();
  info->refreshTotal = reader->signedWord();
  info->insertTotal = reader->signedWord();
  for (int32_t& word : info->tailReserved) word = reader->signedWord();
}

// The links of view v occupy links[linkBase .. linkBase + v − 1]; the
// reference view is a held view (0 for an empty template); the first nViews
// entries of the view order are held views, the others empty or a view slot.
bool indicesConsistent(const TemplateRecord* record) {
  for (uint32_t v = 0; v < record->nViews; ++v) {
    const int32_t linkBase = record->views[v]->linkBase;
    // View 3 with linkBase 4 uses links 4, 5 and 6 and so needs nLinks of at least 7. Negative
    // bases are refused first, which keeps the unsigned sum from wrapping.
    if (linkBase < 0 || static_cast<uint32_t>(linkBase) + v > record->nLinks) return false;
  }
  // Counting an empty template as one view lets refView 0 pass the range test below.
  const int32_t heldViews = record->nViews == 0 ? 1 : static_cast<int32_t>(record->nViews);
  if (record->refView < 0 || record->refView >= heldViews) return false;
  for (uint32_t i = 0; i < kMaxTemplateViews; ++i) {
    const int32_t entry = record->info.viewOrder[i];
    const bool held = entry >= 0 && static_cast<uint32_t>(entry) < record->nViews;
    const bool slot = entry == kNoView || (entry >= 0 && static_cast<uint32_t>(entry) < kMaxTemplateViews);
    // With three views, entries 0 to 2 must each lie in 0 .. 2, while the later ones may be
    // kNoView or any slot number.
    if (i < record->nViews ? !held : !slot) return false;
  }
  return true;
}

}  // namespace

// Returns the bytes written so that callers can advance their position; a null destination writes
// nothing and gives 0.
uint32_t writeImageRecord(const AlgImage* image, uint8_t* destination) {
  if (destination == nullptr) return 0;
  if (image == nullptr) {
    putWord(destination, kNullImageMarker);
    return kNullImageRecordBytes;
  }
  putWord(destination, static_cast<uint32_t>(image->size));
  putWord(destination + 4, static_cast<uint32_t>(image->width));
  putWord(destination + 8, static_cast<uint32_t>(image->height));
  putWord(destination + 12, static_cast<uint32_t>(image->step));
  putWord(destination + 16, static_cast<uint32_t>(image->elemBytes));
  if (image->size > 0) alg_memcpy(destination + kImageHeaderBytes, image->data, static_cast<uint32_t>(image->size));
  return imageRecordSize(image);
}

// The returned length has to equal viewRecordSize for the same view, or the records after it would
// not fit the buffer.
uint32_t writeViewRecord(const FtrRecord* view, uint8_t* destination) {
  if (view == nullptr || destination == nullptr) return 0;
  uint8_t* at = destination + writeImageRecord(view->image, destination);
  putWord(at, static_cast<uint32_t>(view->nKeypoints));
  at += 4;
  for (int32_t k = 0; k < view->nKeypoints; ++k) {
    const FtrPoint& point = view->points[k];
    // Four 16-bit fields fill bytes 0 to 7 and the descriptor words start at byte 8; readKeypoint
    // uses the same offsets.
    putHalf(at, point.flag);
    putHalf(at + 2, static_cast<uint16_t>(point.x));
    putHalf(at + 4, static_cast<uint16_t>(point.y));
    putHalf(at + 6, static_cast<uint16_t>(point.angle));
    for (int32_t w = 0; w < kDescriptorWords; ++w) putWord(at + 8 + 4 * w, point.descriptor[w]);
    at += kStoredKeypointBytes;
  }
  int32_t tail[kViewTailWords];
  viewTail(view, tail);
  for (int32_t word : tail) {
    putWord(at, static_cast<uint32_t>(word));
    at += 4;
  }
  return static_cast<uint32_t>(at - destination);
}

uint32_t writeLinkRecord(const ViewLink* link, uint8_t* destination) {
  if (link == nullptr || destination == nullptr) return 0;
  putWord(destination, link->tag);
  return 4 + writeImageRecord(link->transform, destination + 4);
}

uint32_t writeMosaicRecord(const TemplateRecord* record, uint8_t* destination) {
  if (record == nullptr || destination == nullptr) return 0;
  uint8_t* at = destination + writeImageRecord(record->mosaic, destination);
  // The reader takes these four words by position, so their order is part of the format.
  const int32_t words[kMosaicWords] = {record->refView, record->mosaicState, record->mosaicX,
                                       record->mosaicY};
  for (int32_t word : words) {
    putWord(at, static_cast<uint32_t>(word));
    at += 4;
  }
  return static_cast<uint32_t>(at - destination);
}

uint32_t writeTemplateInfo(const TemplateInfo* info, uint8_t* destination) {
  if (info == nullptr || destination == nullptr) return 0;
  uint8_t* at = destination;
  for (int32_t entry : info->viewOrder) {
    putWord(at, static_cast<uint32_t>(entry));
    at += 4;
  }
  putWord(at, static_cast<uint32_t>(info->viewOrderEnd));
  at += 4;
  alg_memcpy(at, info->version, kTemplateVersionBytes);
  at += kTemplateVersionBytes;
  alg_memcpy(at, info->reserved, kTemplateInfoReservedBytes);
  at += kTemplateInfoReservedBytes;
  // Three counters and then the two reserved words, matching the end of readTemplateInfo.
  const int32_t words[] = {info->learnCount, info->refreshTotal, info->insertTotal,
                           info->tailReserved[0], info->tailReserved[1]};
  for (int32_t word : words) {
    putWord(at, static_cast<uint32_t>(word));
    at += 4;
  }
  return static_cast<uint32_t>(at - destination);
}

// Adds up the same records that SerializeTemplate writes. The result holds only until the template
// changes, and 0 means there is no template to measure.
int32_t GetSerializedTemplateSize(TemplateHandle* handle) {
  if (handle == nullptr || handle->record == nullptr) return 0;
  const TemplateRecord* record = handle->record;
  uint32_t size = kBlobHeaderBytes;
  for (uint32_t v = 0; v < record->nViews; ++v) size += viewRecordSize(record->views[v]);
  for (uint32_t l = 0; l < record->nLinks; ++l) size += linkRecordSize(record->links[l]);
  size += imageRecordSize(record->mosaic) + 4 * kMosaicWords + kTemplateInfoBytes;
  return static_cast<int32_t>(size);
}

// buf must have room for GetSerializedTemplateSize(handle) bytes; no length is passed, so nothing
// here can check it. Each writer returns its length, which places the next record.
int32_t SerializeTemplate(TemplateHandle* handle, uint8_t* buf) {
  if (handle == nullptr || handle->record == nullptr || buf == nullptr) return ALG_BAD_PARAM;
  const TemplateRecord* record = handle->record;
  uint8_t* at = buf;
  putWord(at, record->nViews);
  putWord(at + 4, record->nLinks);
  at += kBlobHeaderBytes;
  for (uint32_t v = 0; v < record->nViews; ++v) at += writeViewRecord(record->views[v], at);
  for (uint32_t l = 0; l < record->nLinks; ++l) at += writeLinkRecord(record->links[l], at);
  at += writeMosaicRecord(record, at);
  writeTemplateInfo(&record->info, at);
  return ALG_OK;
}

// Builds a new template that the caller releases with DestroyTemplate. On any failure all that was
// built is freed and *out is left as it was.
int32_t DeserializeTemplate(const uint8_t* buf, int32_t size, TemplateHandle** out) {
  if (buf == nullptr || out == nullptr || size <= 0) return ALG_BAD_PARAM;
  auto* handle = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  TemplateRecord* record = newTemplate();
  if (handle == nullptr || record == nullptr) {
    alg_free(handle);
    if (record != nullptr) freeTemplate(&record);
    return ALG_NO_MEMORY;
  }
  // Clears what newTemplate set, so the counts start at 0 and the contents come from the blob
  // alone.
  alg_memset(record, 0, sizeof(TemplateRecord));

  BlobReader reader{buf, static_cast<uint32_t>(size), 0, ReadStatus::kOk};
  const uint32_t nViews = reader.word();
  const uint32_t nLinks = reader.word();
  // The counts index the fixed views and links arrays in the loops below, so they must be bounded
  // first.
  if (reader.ok() && (nViews > kMaxTemplateViews || nLinks > kMaxTemplateLinks)) {
    reader.fail(ReadStatus::kMalformed);
  }
  for (uint32_t v = 0; reader.ok() && v < nViews; ++v) {
    record->views[v] = readViewRecord(&reader);
    // The count grows only after a view has loaded, so if a later one fails the record never
    // claims a view it does not hold. The links follow the same rule.
    if (record->views[v] != nullptr) record->nViews = v + 1;
  }
  for (uint32_t l = 0; reader.ok() && l < nLinks; ++l) {
    record->links[l] = readLinkRecord(&reader);
    if (record->links[l] != nullptr) record->nLinks = l + 1;
  }
  // No ok() test is needed before these two calls, because a failed reader hands out only nulls
  // and zeros.
  readMosaicRecord(&reader, record);
  readTemplateInfo(&reader, &record->info);
  // Index checks wait until now because a view's linkBase can be judged only once all links are
  // counted. Bytes left over after the template info are not examined, so size may exceed the
  // blob's real length.
  if (reader.ok() && !indicesConsistent(record)) reader.fail(ReadStatus::kMalformed);

  if (!reader.ok()) {
    const ReadStatus why = reader.status;
    freeTemplate(&record);
    alg_free(handle);
    return why == ReadStatus::kNoMemory ? ALG_NO_MEMORY : ALG_BAD_PARAM;
  }
  handle->record = record;
  *out = handle;
  return ALG_OK;
}

// Sets the caller's pointer to null on success and also for an empty handle, though the latter is
// reported as ALG_BAD_PARAM.
int32_t DestroyTemplate(TemplateHandle** handle) {
  if (handle == nullptr) return ALG_BAD_PARAM;
  if (*handle == nullptr || (*handle)->record == nullptr) {
    // An allocated handle without a record is still a block of ours: free it
    // rather than drop it.
    alg_free(*handle);
    *handle = nullptr;
    return ALG_BAD_PARAM;
  }
  // The record goes first because its pointer is stored inside the handle freed next.
  freeTemplate(&(*handle)->record);
  alg_free(*handle);
  *handle = nullptr;
  return ALG_OK;
}
