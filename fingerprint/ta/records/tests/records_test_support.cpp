/*
 * Gives every record test the same starting point and checks that nothing is left behind.
 * Synthetic fingers are enrolled once and kept as serialised bytes, from which stored fingers and
 * running sessions are built when a test needs them. Setup puts storage in memory, makes the first
 * finger ID predictable and resets the record globals. Teardown releases templates and session
 * first, then checks for leftovers, and only then lets the base class finish its heap check.
 */
#include "records_test_support.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_state.h"
#include "testing/synthetic_enrolment.h"
#include "trusty/fp_device_log.h"
#include "trusty/host.h"
#include "trusty/host_random.h"
#include "trusty/storage.h"
#include "trusty/storage_host.h"

namespace {

std::vector<Bytes> g_blobs;

// Answers only 4-byte requests, with the starting ID 1000; any other length fails, so a different
// use of randomness does not pass unnoticed.
int StartIdRandom(void*, void* buffer, size_t length) {
  uint32_t value = RecordsTest::kStartId;
  if (length != sizeof(value)) return -1;
  memcpy(buffer, &value, sizeof(value));
  return 0;
}

}  // namespace

void RecordsTest::SetUpTestSuite() {
  // The test framework calls this once for each test suite, and the blobs of the first call serve
  // the later ones.
  if (!g_blobs.empty()) return;
  sim::finger::Dataset dataset(synthetic::datasetOptions(29, kFingers, 0));
  for (int f = 0; f < kFingers; ++f) {
    TemplateHandle* handle = synthetic::enrolFinger(dataset, f);
    Bytes blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
    SerializeTemplate(handle, blob.data());
    DestroyTemplate(&handle);
    g_blobs.push_back(std::move(blob));
  }
}

// Taken before any test runs: g_feature_table is constant-initialised.
const FeatureTable RecordsTest::kTableAtStart = g_feature_table;

const Bytes& RecordsTest::Blob(int f) { return g_blobs.at(static_cast<size_t>(f)); }

void RecordsTest::SetUp() {
  HeapCheckedTest::SetUp();
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/vextal-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  runtime_ = pattern;
  ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
  ASSERT_EQ(trusty_storage_host_use_memory(1), 0);
  trusty_storage_host_clear_faults();
  trusty_set_random_source(&StartIdRandom, nullptr);
  g_feature_table = kTableAtStart;
  // This drops template pointers without freeing them, which is sound only because the teardown of
  // the test before required each to be null.
  memset(gFpRegisterRecords, 0, sizeof(gFpRegisterRecords));
  clearMatchOrder();
  g_lastMatchRecord = 0;
  gLoadFeatureSuccess = -1;
  tempe_session = nullptr;
  trusty_fp_log_clear();
}

void RecordsTest::TearDown() {
  trusty_storage_host_clear_faults();
  // What a test leaves registered or enrolling goes the way the
  // application releases it; the heap check below then covers release.
  releaseAllTemplates();
  if (tempe_session != nullptr) {
    TemplateHandle* own = nullptr;
    // The session's template is fetched first because DestroyRegSession takes both handles.
    GetRegTemplate(tempe_session, &own);
    DestroyRegSession(&tempe_session, &own);
  }
  for (const FpRegisterRecord& record : gFpRegisterRecords) EXPECT_EQ(record.tmpl, nullptr);
  EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
  EXPECT_EQ(trusty_storage_host_open_files(), 0u);
  trusty_set_random_source(nullptr, nullptr);
  trusty_storage_host_use_memory(0);
  std::filesystem::remove_all(runtime_);
  HeapCheckedTest::TearDown();
}

int32_t RecordsTest::StoreFinger(int32_t user, int32_t index, int f, uint64_t secure_user_id) {
  // The table is loaded only when the user changes, so several fingers of one user draw successive
  // IDs from the same table.
  if (!feature_table_is_users(user)) {
    EXPECT_EQ(load_FeatureTable(user), 0);
  }
  // Read before the save, which moves nextId on.
  int32_t id = g_feature_table.nextId;
  const Bytes& blob = Blob(f);
  EXPECT_EQ(save_FeatureItem(user, index, id, secure_user_id, blob.data(), static_cast<int32_t>(blob.size())),
            static_cast<int32_t>(blob.size()));
  return id;
}

void RecordsTest::StartEnrolment(int f) {
  tempe_session = CreateRegSession();
  ASSERT_NE(tempe_session, nullptr);
  TemplateHandle* loaded = nullptr;
  const Bytes& blob = Blob(f);
  ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &loaded), ALG_OK);
  TemplateHandle* own = *tempe_session->tmpl;
  // The session keeps its own handle and only the contents change places, so destroying the loaded
  // handle frees what the session held before.
  std::swap(own->record, loaded->record);
  DestroyTemplate(&loaded);  // the session's empty template
}

std::vector<int32_t> RecordsTest::RegisteredIds() {
  std::vector<int32_t> ids;
  for (const FpRegisterRecord& record : gFpRegisterRecords) {
    bool registered = record.status == FP_RECORD_REGISTERED;
    // A record holds a template exactly when it is registered; a free or reserved one must also
    // carry no finger ID and no user ID.
    EXPECT_EQ(registered, record.tmpl != nullptr);
    if (!registered) {
      EXPECT_EQ(record.featureID, 0);
      EXPECT_EQ(record.secure_user_id, 0u);
    }
    ids.push_back(registered ? record.featureID : 0);
  }
  return ids;
}

std::vector<int32_t> RecordsTest::Order() { return std::vector<int32_t>(matchOrder, matchOrder + FP_RECORDS); }

void RecordsTest::Remove(const std::string& name) {
  storage_session_t session = 0;
  ASSERT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), 0);
  EXPECT_EQ(storage_delete_file(session, name.c_str(), STORAGE_OP_COMPLETE), 0);
  storage_close_session(session);
}

int32_t RecordsTest::StoredInUse(int32_t user, int i) {
  Bytes table = StoredFile(std::to_string(user) + "_vkp_feature_table");
  // For item 2 the flag lies at 24 + 320 = 344, so the table needs at least 348 bytes; a shorter
  // one gives -1, distinct from an unused item's 0.
  size_t at = 24 + 160 * static_cast<size_t>(i);
  if (table.size() < at + 4) return -1;
  int32_t inUse = 0;
  memcpy(&inUse, table.data() + at, sizeof(inUse));
  return inUse;
}
