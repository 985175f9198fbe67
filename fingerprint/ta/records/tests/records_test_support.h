// Shared by the record tests: fresh storage in memory, a known starting ID,
// clean records, templates of synthetic fingers, and storage helpers. Every
// test must end with no template block left allocated through the hooks and
// no storage session or file open.
#ifndef FINGERPRINT_TA_RECORDS_TESTS_RECORDS_TEST_SUPPORT_H_
#define FINGERPRINT_TA_RECORDS_TESTS_RECORDS_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "fp_records.h"
#include "storage_files.h"
#include "testing/heap_checked_test.h"

class RecordsTest : public HeapCheckedTest {
 public:
  static constexpr int32_t kStartId = 1000;  // first finger ID of every new table
  static constexpr int kFingers = 3;
  // g_feature_table as the application starts with it.
  static const FeatureTable kTableAtStart;

 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Serialised template of synthetic finger f (0 .. kFingers - 1).
  static const Bytes& Blob(int f);

  // Stores finger f in item `index` of the user's table with the table's
  // next ID, as a finished enrolment would. Returns that ID.
  static int32_t StoreFinger(int32_t user, int32_t index, int f, uint64_t secure_user_id);

  // A session whose template is finger f, as tempe_session.
  static void StartEnrolment(int f);

  // Registered featureIDs by record (0 for a record that is not registered),
  // and the match order, as vectors for comparison.
  static std::vector<int32_t> RegisteredIds();
  static std::vector<int32_t> Order();

  // Deletes a storage file (StoredFile and PutFile read and write them).
  static void Remove(const std::string& name);
  // In-use flag of item i in the user's stored table.
  static int32_t StoredInUse(int32_t user, int i);

  std::string runtime_;
};

#endif  // FINGERPRINT_TA_RECORDS_TESTS_RECORDS_TEST_SUPPORT_H_
