/*
 * Gives each storage test its own temporary directory, a fixed list of random words and the
 * feature table as it was at program start, then checks on the way out that no session or file is
 * still open. The table and the reload log are globals shared by all tests, so SetUp has to
 * restore them. The rest builds serialised templates and computes expected bytes, checksums and
 * comparisons for the tests to hold results against.
 */
#include "storage_test_support.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "alg_template_api.h"
#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"
#include "template/template_record.h"
#include "trusty/host.h"
#include "trusty/host_random.h"
#include "trusty/storage.h"
#include "trusty/storage_host.h"

ReloadLog g_reloads;

extern "C" int LoadRegistTemps(int32_t user) {
  g_reloads.users.push_back(user);
  return g_reloads.result;
}

namespace {

// Hands out the listed words in order, one for each four-byte request, and removes each as it
// goes. Another length or an empty list is answered with -1.
int RandomWords(void* context, void* buffer, size_t length) {
  auto* words = static_cast<std::vector<uint32_t>*>(context);
  if (words->empty() || length != sizeof(uint32_t)) return -1;
  memcpy(buffer, &words->front(), sizeof(uint32_t));
  words->erase(words->begin());
  return 0;
}

}  // namespace

// Taken before any test runs: g_feature_table is constant-initialised.
const FeatureTable StorageTest::kTableAtStart = g_feature_table;

// Works after SetUp too, because the random source holds a pointer to this member and reads it at
// each request.
void StorageTest::SetRandomWords(std::vector<uint32_t> words) { random_words_ = std::move(words); }

void StorageTest::SetUp() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/vextal-storage-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  runtime_ = pattern;
  ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
  ASSERT_EQ(trusty_storage_host_use_memory(0), 0);
  trusty_storage_host_clear_faults();
  // The first word determines the first finger's ID, which tests spell out as a constant.
  random_words_ = {0x12345678u, 0xCAFEF00Du, 0x0BADBEEFu};
  trusty_set_random_source(&RandomWords, &random_words_);
  g_feature_table = kTableAtStart;
  g_reloads = ReloadLog();
}

void StorageTest::TearDown() {
  trusty_storage_host_clear_faults();
  // The source points into this fixture, so it is detached before the fixture goes away.
  trusty_set_random_source(nullptr, nullptr);
  EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
  EXPECT_EQ(trusty_storage_host_open_files(), 0u);
  std::filesystem::remove_all(runtime_);
}

Bytes StorageTest::Stored(const std::string& name, bool* missing) { return StoredFile(name, missing); }

void StorageTest::Put(const std::string& name, const Bytes& content) { PutFile(name, content); }

// Fills a template record view by view, adds its links and optional canvas, serialises it and
// frees it; the caller gets only the bytes. The same arguments give the same bytes, so tests can
// compare blobs directly.
Bytes TemplateBlob(const std::vector<int32_t>& keypointsPerView, int32_t canvasWidth, int32_t canvasHeight,
                   uint8_t seed) {
  TemplateRecord* record = newTemplate();
  uint32_t nViews = static_cast<uint32_t>(keypointsPerView.size());
  for (uint32_t v = 0; v < nViews; ++v) {
    FtrRecord* view = newFtrRecord();
    view->image = createImage(10, 80, 1);
    // Covers the whole 10 × 80 image; the values wrap at 256.
    for (int32_t i = 0; i < 800; ++i) static_cast<uint8_t*>(view->image->data)[i] = static_cast<uint8_t>(seed + v + i);
    view->nKeypoints = keypointsPerView[v];
    for (int32_t k = 0; k < view->nKeypoints; ++k) {
      // The column repeats after 80 keypoints, which keeps the largest value at 256 × 79 = 20224,
      // within int16_t.
      view->points[k].x = static_cast<int16_t>(256 * (k % 80));
      view->points[k].y = static_cast<int16_t>(256 * (v + seed % 7));
      view->points[k].descriptor[0] = static_cast<uint32_t>(k * 2654435761u + seed);
    }
    // View v has one link to each earlier view, stored after those of the views before it, with
    // slot 0 set apart. Views 1, 2 and 3 therefore start at 1, 2 and 4.
    view->linkBase = v == 0 ? 0 : static_cast<int32_t>(1 + v * (v - 1) / 2);
    record->views[v] = view;
    record->info.viewOrder[v] = static_cast<int32_t>(v);
  }
  record->nViews = nViews;
  // Must agree with linkBase above: one view gives 1 link, two give 2, three give 4, and no views
  // give none.
  record->nLinks = nViews == 0 ? 0 : 1 + nViews * (nViews - 1) / 2;
  for (uint32_t l = 0; l < record->nLinks; ++l) {
    auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
    link->tag = 0;
    link->transform = nullptr;
    record->links[l] = link;
  }
  if (canvasWidth > 0 && canvasHeight > 0) {
    record->mosaic = createImage(canvasWidth, canvasHeight, 1);
    for (int32_t i = 0; i < canvasWidth * canvasHeight; ++i) {
      static_cast<uint8_t*>(record->mosaic->data)[i] = static_cast<uint8_t>(seed * 3 + i / 7);
    }
  }
  TemplateHandle handle{record};
  Bytes blob(static_cast<size_t>(GetSerializedTemplateSize(&handle)));
  EXPECT_EQ(SerializeTemplate(&handle, blob.data()), ALG_OK);
  freeTemplate(&record);
  return blob;
}

// Writes the low byte first and returns the writer for chaining. There is no bounds check: the
// last byte written must lie inside the size given to the constructor.
LittleEndian& LittleEndian::u16(size_t at, uint16_t v) {
  bytes_[at] = static_cast<uint8_t>(v);
  bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  return *this;
}

LittleEndian& LittleEndian::u32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

// The low half goes at `at` and the high half four bytes later.
LittleEndian& LittleEndian::u64(size_t at, uint64_t v) {
  u32(at, static_cast<uint32_t>(v));
  return u32(at + 4, static_cast<uint32_t>(v >> 32));
}

// Each byte enters at the top of the register and is shifted out bit by bit. The register starts
// at 0 and is inverted at the end, so empty input gives 0xFFFF.
uint16_t BitwiseCrc(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

bool SameItem(const FeatureItem& a, const FeatureItem& b) {
  return a.inUse == b.inUse && a.featureID == b.featureID && a.secure_user_id == b.secure_user_id &&
         a.authId == b.authId && a.fileCrc[0] == b.fileCrc[0] && a.fileCrc[1] == b.fileCrc[1];
}

bool SameTable(const FeatureTable& a, const FeatureTable& b) {
  for (int i = 0; i < FP_FEATURE_ITEMS; ++i) {
    if (!SameItem(a.items[i], b.items[i])) return false;
  }
  return a.userId == b.userId && a.itemCount == b.itemCount && a.lastId == b.lastId && a.nextId == b.nextId &&
         a.crc == b.crc;
}
