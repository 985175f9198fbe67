/*
 * Follows a template from enrolment through saving, recognition, storing again, clearing and
 * release, and checks the records in memory, the match order and the stored files along the way.
 * Each test starts from fresh storage with user 0 loaded. A save needs both a reserved record and
 * a running session; on success it uses up both. Allocation and storage faults are injected to
 * show what survives: a failed allocation leaves reservation and session for a retry, while a
 * failed store still leaves the finger registered in memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_state.h"
#include "records_test_support.h"
#include "testing/test_allocator.h"
#include "trusty/errors.h"
#include "trusty/storage_host.h"

namespace {

using Ids = std::vector<int32_t>;

// Templates are compared by their bytes because a record holds its own copy, so handles cannot be
// compared. A size of 0 gives an empty blob.
Bytes Serialised(TemplateHandle* handle) {
  Bytes blob(static_cast<size_t>(GetSerializedTemplateSize(handle)));
  if (!blob.empty()) SerializeTemplate(handle, blob.data());
  return blob;
}

// The user is fixed at 0, so ID 1000 is stored as "0_1000" with the backup "0_1000_bak".
std::string Main(int32_t id) { return "0_" + std::to_string(id); }
std::string Backup(int32_t id) { return Main(id) + "_bak"; }

class StoreTest : public RecordsTest {
 protected:
  // The base setup has to run first: it replaces the storage and resets the globals that loading
  // user 0 then fills.
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_EQ(vkp_data_init(0), 0);
  }

  // An enrolment of finger f saved as the save command does: the record
  // saved moves to the front.
  int Enrol(int f, uint64_t secure_user_id, int32_t* id) {
    // Reserving only announces the ID; saveRegistTemp takes it from the table's nextId again, so
    // both must agree.
    EXPECT_EQ(reserveRegistRecord(), g_feature_table.nextId);
    StartEnrolment(f);
    int32_t out[1] = {0};
    int r = saveRegistTemp(out, secure_user_id);
    if (r > 0) {
      // The save returns the record's index plus one, the same numbering the match order uses, so
      // the result can be passed on unchanged.
      g_lastMatchRecord = r;
      moveElemtToFront();
    }
    *id = out[0];
    return r;
  }
};

TEST_F(StoreTest, EnrolmentsAndRecognitionsSetTheMatchOrder) {
  // Counted before the first enrolment, so that after the release at the end any template block
  // still allocated shows up as a difference.
  const int64_t blocksBefore = test_allocator::stats().liveBlocks;
  int32_t ids[3];
  const Ids orders[3] = {{1, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 2, 1, 0, 0}};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(Enrol(f, 0x500 + f, &ids[f]), f + 1);
    EXPECT_EQ(ids[f], kStartId + f);
    EXPECT_EQ(tempe_session, nullptr);
    EXPECT_EQ(Order(), orders[f]);
    // A first save writes the same bytes to main file and backup. They differ only once a template
    // is stored again under the same ID.
    EXPECT_EQ(StoredFile(Main(ids[f])), Blob(f));
    EXPECT_EQ(StoredFile(Backup(ids[f])), Blob(f));
    EXPECT_EQ(Serialised(gFpRegisterRecords[f].tmpl), Blob(f));
    EXPECT_EQ(gFpRegisterRecords[f].secure_user_id, 0x500u + f);
  }
  EXPECT_EQ(RegisteredIds(), (Ids{ids[0], ids[1], ids[2], 0, 0}));

  // Recognitions move the matched record to the front.
  const struct {
    int32_t record;
    Ids order;
  } matches[] = {{1, {1, 3, 2, 0, 0}}, {2, {2, 1, 3, 0, 0}}, {2, {2, 1, 3, 0, 0}}};
  // The last row matches record 2 when it is already in front, so the order must not change.
  for (const auto& m : matches) {
    g_lastMatchRecord = m.record;
    moveElemtToFront();
    EXPECT_EQ(Order(), m.order);
  }

  // A second save after the same enrolment finds nothing reserved.
  int32_t out[1] = {0};
  EXPECT_EQ(saveRegistTemp(out, 1), 0);
  EXPECT_EQ(out[0], 0);

  // A reload keeps the order and adds nothing twice.
  EXPECT_EQ(LoadRegistTemps(0), 0);
  EXPECT_EQ(Order(), (Ids{2, 1, 3, 0, 0}));

  EXPECT_EQ(releaseAllTemplates(), 0);
  EXPECT_EQ(RegisteredIds(), (Ids{0, 0, 0, 0, 0}));
  EXPECT_EQ(Order(), (Ids{0, 0, 0, 0, 0}));
  EXPECT_EQ(test_allocator::stats().liveBlocks, blocksBefore);
  EXPECT_EQ(trusty_storage_host_open_files(), 0u);
}

TEST_F(StoreTest, SaveWithoutReservationOrSession) {
  // A session but no reserved record: the session is discarded.
  StartEnrolment(0);
  int32_t out[1] = {0};
  EXPECT_EQ(saveRegistTemp(out, 1), 0);
  EXPECT_EQ(tempe_session, nullptr);

  // A reserved record but no session.
  ASSERT_EQ(reserveRegistRecord(), kStartId);
  // The save looks for a reserved record before it looks at the session, so this result appears
  // only while a reservation exists.
  EXPECT_EQ(saveRegistTemp(out, 1), FP_SAVE_NO_SESSION);
  EXPECT_EQ(gFpRegisterRecords[0].status, FP_RECORD_RESERVED);
  // The reservation is reused by the next enrolment.
  EXPECT_EQ(reserveRegistRecord(), kStartId);
  EXPECT_EQ(gFpRegisterRecords[1].status, FP_RECORD_FREE);
  EXPECT_EQ(out[0], 0);
}

TEST_F(StoreTest, AllocationFailureTouchesNothingAndAllowsARetry) {
  ASSERT_EQ(reserveRegistRecord(), kStartId);
  StartEnrolment(1);
  RegSession* session = tempe_session;
  const Ids order = Order();
  // A value no save would assign here, so an early write to out would be noticed.
  int32_t out[1] = {77};
  for (int64_t k : {1, 2}) {  // the serialisation buffer, then the record's copy
    SCOPED_TRACE(k);
    test_allocator::failFromAllocation(k);
    EXPECT_EQ(saveRegistTemp(out, 9), 0);
    test_allocator::failAllocation(0);
    EXPECT_EQ(out[0], 77);
    // The very same session must remain, because the retry after the loop saves from it without a
    // new enrolment or reservation.
    EXPECT_EQ(tempe_session, session);
    EXPECT_EQ(gFpRegisterRecords[0].status, FP_RECORD_RESERVED);
    EXPECT_EQ(gFpRegisterRecords[0].tmpl, nullptr);
    EXPECT_EQ(Order(), order);
    EXPECT_TRUE(StoredFile(Main(kStartId)).empty());
  }
  EXPECT_EQ(saveRegistTemp(out, 9), 1);
  EXPECT_EQ(out[0], kStartId);
}

// The save fills the record and ends the session before it writes to storage. When no file can be
// opened, the caller therefore still gets the ID and a usable record, but there is no session left
// to save from again.
TEST_F(StoreTest, StorageFailureKeepsTheFingerRegisteredInMemory) {
  ASSERT_EQ(reserveRegistRecord(), kStartId);
  StartEnrolment(2);
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_OPEN_FILE, 0, UINT32_MAX, ERR_IO);
  int32_t out[1] = {0};
  EXPECT_EQ(saveRegistTemp(out, 0x42), FP_STORE_FAILED);
  trusty_storage_host_clear_faults();
  EXPECT_EQ(out[0], kStartId);
  EXPECT_EQ(tempe_session, nullptr);
  EXPECT_EQ(RegisteredIds(), (Ids{kStartId, 0, 0, 0, 0}));
  EXPECT_EQ(gFpRegisterRecords[0].secure_user_id, 0x42u);
  EXPECT_EQ(Serialised(gFpRegisterRecords[0].tmpl), Blob(2));
}

TEST_F(StoreTest, LearnedTemplatesAreStoredAgain) {
  int32_t id = 0;
  ASSERT_EQ(Enrol(0, 0x77, &id), 1);
  TemplateHandle* learned = nullptr;
  const Bytes& blob = Blob(1);
  ASSERT_EQ(DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &learned), ALG_OK);

  // The index here counts from 0, unlike the record number a save returns. Finger 1's template
  // goes to storage under finger 0's ID, while the record in memory keeps finger 0's template.
  EXPECT_EQ(updateTemplate(id, 0, 0x77, learned), 0);
  EXPECT_EQ(StoredFile(Main(id)), Blob(1));  // exactly the new size
  EXPECT_EQ(StoredFile(Backup(id)), Blob(0));  // the template as enrolled

  test_allocator::failAllocation(1);
  // The result is -1 both when the serialisation buffer cannot be allocated and when the bytes
  // written differ from the template's size.
  EXPECT_EQ(updateTemplate(id, 0, 0x77, gFpRegisterRecords[0].tmpl), -1);
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_WRITE, 0, UINT32_MAX, ERR_IO);
  EXPECT_EQ(updateTemplate(id, 0, 0x77, gFpRegisterRecords[0].tmpl), -1);
  trusty_storage_host_clear_faults();
  // updateTemplate only reads the template, so the handle is still the test's to destroy.
  DestroyTemplate(&learned);

  // Flush stores the records marked for it, and clears the mark even when
  // the store fails.
  gFpRegisterRecords[0].needUpdate = 1;
  EXPECT_EQ(flushAllTemplates(), 0);
  EXPECT_EQ(gFpRegisterRecords[0].needUpdate, 0);
  // The flush writes the template held in memory, which is still finger 0's, so it replaces the
  // learned one stored above.
  EXPECT_EQ(StoredFile(Main(id)), Blob(0));
  gFpRegisterRecords[0].needUpdate = 1;
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_OPEN_SESSION, 0, UINT32_MAX, ERR_IO);
  EXPECT_EQ(flushAllTemplates(), -1);
  trusty_storage_host_clear_faults();
  EXPECT_EQ(gFpRegisterRecords[0].needUpdate, 0);
}

TEST_F(StoreTest, ClearAndReserve) {
  int32_t ids[2];
  ASSERT_EQ(Enrol(0, 1, &ids[0]), 1);
  ASSERT_EQ(Enrol(1, 2, &ids[1]), 2);
  // Free records carry ID 0 and never count as holding finger 0.
  EXPECT_EQ(clearRegistRecord(0), -1);
  EXPECT_EQ(clearRegistRecord(ids[1] + 100), -1);
  EXPECT_EQ(clearRegistRecord(ids[0]), 0);
  EXPECT_EQ(RegisteredIds(), (Ids{0, ids[1], 0, 0, 0}));
  // Clearing set the record's ID to 0, so the same finger is not found a second time.
  EXPECT_EQ(clearRegistRecord(ids[0]), -1);

  // Reservations take the first free record until none is left.
  for (int record : {0, 2, 3, 4}) {
    SCOPED_TRACE(record);
    for (FpRegisterRecord& r : gFpRegisterRecords) {
      // A pending reservation would be handed out again, so it gets a status that is neither free
      // nor reserved, which pushes the next call on to another record.
      if (r.status == FP_RECORD_RESERVED) r.status = FP_RECORD_REGISTERED + 10;  // set aside
    }
    EXPECT_EQ(reserveRegistRecord(), g_feature_table.nextId);
    EXPECT_EQ(gFpRegisterRecords[record].status, FP_RECORD_RESERVED);
  }
  gFpRegisterRecords[4].status = FP_RECORD_REGISTERED + 10;
  EXPECT_EQ(reserveRegistRecord(), -1);
  for (FpRegisterRecord& r : gFpRegisterRecords) {
    // These records never received a template, so they can simply be marked free before the
    // teardown releases the rest.
    if (r.status == FP_RECORD_REGISTERED + 10) r.status = FP_RECORD_FREE;
  }
}

}  // namespace
