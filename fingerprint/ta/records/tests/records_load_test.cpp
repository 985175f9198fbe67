#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fp_feature_item.h"
#include "fp_state.h"
#include "records_test_support.h"
#include "trusty/errors.h"
#include "trusty/fp_device_log.h"
#include "trusty/storage_host.h"

namespace {

using Ids = std::vector<int32_t>;

// User 0 has fingers in items 0 and 2, user 1 one in item 1; the records
// are then loaded for user 0.
class LoadTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    userOneId_ = StoreFinger(1, 1, 2, 0x1111);
    first_ = StoreFinger(0, 0, 0, 0xA0);
    second_ = StoreFinger(0, 2, 1, 0xB0);
    releaseAllTemplates();
    clearMatchOrder();
    ASSERT_EQ(vkp_data_init(0), 0);
  }

  static std::string Main(int32_t id) { return "0_" + std::to_string(id); }
  static std::string Backup(int32_t id) { return Main(id) + "_bak"; }

  int32_t userOneId_ = 0, first_ = 0, second_ = 0;
};

TEST_F(LoadTest, UserWithTwoFingersLoadsTheirRecordsInRecordOrder) {
  EXPECT_EQ(RegisteredIds(), (Ids{first_, 0, second_, 0, 0}));
  EXPECT_EQ(Order(), (Ids{1, 3, 0, 0, 0}));
  EXPECT_EQ(gFpRegisterRecords[0].secure_user_id, 0xA0u);
  EXPECT_EQ(gFpRegisterRecords[2].secure_user_id, 0xB0u);
  EXPECT_EQ(gLoadFeatureSuccess, 0);
  // Notification 3: the count, then the IDs in record order.
  trusty_fp_notification note;
  ASSERT_EQ(trusty_fp_log_count(), 1u);
  ASSERT_EQ(trusty_fp_log_get(0, &note), 0);
  uint32_t expected[] = {2, static_cast<uint32_t>(first_), static_cast<uint32_t>(second_)};
  ASSERT_EQ(note.length, sizeof(expected));
  EXPECT_EQ(memcmp(note.payload, expected, sizeof(expected)), 0);
  // The first finger's IDs are the table's first: the known starting ID.
  EXPECT_EQ(first_, userOneId_);
}

TEST_F(LoadTest, LoadTable) {
  struct Case {
    const char* name;
    std::function<void(int32_t first, int32_t second)> damage;
    int result;
    bool firstRegistered;  // record 1 (item 0)
    bool secondRegistered;  // record 3 (item 2)
    int32_t storedFirstInUse;
    int32_t storedSecondInUse;
    Ids order;
  };
  const Case cases[] = {
      {"files as stored", [](int32_t, int32_t) {}, 0, true, true, 1, 1, {1, 3, 0, 0, 0}},
      {"main file corrupt, backup used",
       [](int32_t first, int32_t) { trusty_storage_host_flip_byte(Main(first).c_str(), 40, 0x10); }, 0, true, true, 1,
       1, {1, 3, 0, 0, 0}},
      {"main and backup corrupt: the finger leaves the table",
       [](int32_t first, int32_t) {
         trusty_storage_host_flip_byte(Main(first).c_str(), 40, 0x10);
         trusty_storage_host_flip_byte(Backup(first).c_str(), 7, 0x01);
       },
       0, false, true, 0, 1, {3, 0, 0, 0, 0}},
      {"main and backup empty: the finger leaves the table",
       [](int32_t, int32_t second) {
         PutFile(Main(second), {});
         PutFile(Backup(second), {});
       },
       0, true, false, 1, 0, {1, 0, 0, 0, 0}},
      {"table missing: a new empty one", [](int32_t, int32_t) { Remove("0_vkp_feature_table"); }, 0, false, false, 0, 0,
       {0, 0, 0, 0, 0}},
      {"table short: a new empty one",
       [](int32_t, int32_t) {
         Bytes table = StoredFile("0_vkp_feature_table");
         table.resize(500);
         PutFile("0_vkp_feature_table", table);
       },
       0, false, false, 0, 0, {0, 0, 0, 0, 0}},
      {"table CRC wrong: a new empty one",
       [](int32_t, int32_t) { trusty_storage_host_flip_byte("0_vkp_feature_table", 100, 0x04); }, 0, false, false, 0, 0,
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from the two loaded fingers and their files as stored.
    ASSERT_EQ(LoadRegistTemps(0), 0);
    c.damage(first_, second_);
    clearMatchOrder();
    EXPECT_EQ(LoadRegistTemps(0), c.result);
    EXPECT_EQ(RegisteredIds(), (Ids{c.firstRegistered ? first_ : 0, 0, c.secondRegistered ? second_ : 0, 0, 0}));
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(StoredInUse(0, 0), c.storedFirstInUse);
    EXPECT_EQ(StoredInUse(0, 2), c.storedSecondInUse);
    // Store the two fingers afresh for the next case.
    releaseAllTemplates();
    ASSERT_EQ(load_FeatureTable(0), 0);
    g_feature_table.nextId = first_;
    StoreFinger(0, 0, 0, 0xA0);
    StoreFinger(0, 2, 1, 0xB0);
  }
}

TEST_F(LoadTest, StorageFailureLeavesTheRecordsAsTheyWere) {
  const Ids before = RegisteredIds();
  const Ids order = Order();
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_OPEN_SESSION, 0, UINT32_MAX, ERR_IO);
  EXPECT_EQ(LoadRegistTemps(0), -1);
  EXPECT_EQ(RegisteredIds(), before);
  EXPECT_EQ(Order(), order);
  trusty_storage_host_clear_faults();
  EXPECT_EQ(StoredInUse(0, 0), 1);
  EXPECT_EQ(StoredInUse(0, 2), 1);
}

TEST_F(LoadTest, AnotherUsersFilesAreNeitherLoadedNorKept) {
  // User 1's finger sits in item 1, which user 0 does not use.
  EXPECT_EQ(gFpRegisterRecords[1].status, FP_RECORD_FREE);
  releaseAllTemplates();
  ASSERT_EQ(vkp_data_init(1), 0);
  EXPECT_EQ(RegisteredIds(), (Ids{0, userOneId_, 0, 0, 0}));
  EXPECT_EQ(gFpRegisterRecords[1].secure_user_id, 0x1111u);
  EXPECT_EQ(Order(), (Ids{2, 0, 0, 0, 0}));
  // Back to user 0 without a release: user 1's record is freed by the load.
  ASSERT_EQ(vkp_data_init(0), 0);
  EXPECT_EQ(RegisteredIds(), (Ids{first_, 0, second_, 0, 0}));
}

TEST_F(LoadTest, PartialLoadFreesTheRecordsItDidNotReach) {
  // User 1's fingers fill records 2 and 3, then user 0's load fails at its
  // second template: record 3 must not keep user 1's finger.
  releaseAllTemplates();
  int32_t another = StoreFinger(1, 2, 0, 0x2222);
  ASSERT_EQ(vkp_data_init(1), 0);
  ASSERT_EQ(RegisteredIds(), (Ids{0, userOneId_, another, 0, 0}));
  // Reads: the table, item 0's main file, then item 2's main file.
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_READ, 2, 1, ERR_IO);
  EXPECT_EQ(LoadRegistTemps(0), -1);
  trusty_storage_host_clear_faults();
  EXPECT_EQ(RegisteredIds(), (Ids{first_, 0, 0, 0, 0}));
  EXPECT_EQ(StoredInUse(0, 2), 1);  // the finger stays in the table
}

TEST_F(LoadTest, NegativeUserIsRefusedAndChangesNothing) {
  const Ids before = RegisteredIds();
  const Ids order = Order();
  trusty_fp_log_clear();
  EXPECT_EQ(vkp_data_init(-1), -1);
  checkFeatureLoaded(-1, 1);
  EXPECT_EQ(RegisteredIds(), before);
  EXPECT_EQ(Order(), order);
  EXPECT_EQ(gLoadFeatureSuccess, 0);
  EXPECT_EQ(g_feature_table.userId, 0);
  EXPECT_EQ(trusty_fp_log_count(), 0u);
}

TEST_F(LoadTest, BeforeAnyUserIsSetTheTemplateCommandsLoadUserZero) {
  // The application has just started: nothing is loaded, and the commands
  // that use the templates check the table's user.
  releaseAllTemplates();
  memset(gFpRegisterRecords, 0, sizeof(gFpRegisterRecords));
  clearMatchOrder();
  g_feature_table = kTableAtStart;
  gLoadFeatureSuccess = -1;
  checkFeatureLoaded(g_feature_table.userId, 0);
  EXPECT_EQ(gLoadFeatureSuccess, 0);
  EXPECT_EQ(g_feature_table.userId, 0);
  EXPECT_EQ(RegisteredIds(), (Ids{first_, 0, second_, 0, 0}));
  EXPECT_EQ(Order(), (Ids{1, 3, 0, 0, 0}));
}

TEST_F(LoadTest, CheckFeatureLoadedLoadsOnlyWhenNeededOrForced) {
  gFpRegisterRecords[0].needUpdate = 1;  // a marker a reload would clear
  checkFeatureLoaded(0, 0);
  EXPECT_EQ(gFpRegisterRecords[0].needUpdate, 1);
  gLoadFeatureSuccess = -1;
  checkFeatureLoaded(0, 0);
  EXPECT_EQ(gFpRegisterRecords[0].needUpdate, 0);
  gFpRegisterRecords[0].needUpdate = 1;
  checkFeatureLoaded(0, 1);
  EXPECT_EQ(gFpRegisterRecords[0].needUpdate, 0);
  EXPECT_EQ(RegisteredIds(), (Ids{first_, 0, second_, 0, 0}));
}

}  // namespace
