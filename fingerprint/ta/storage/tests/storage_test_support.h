// Shared by the storage tests: a fresh storage per test, a known random
// source, the reload hook LoadRegistTemps as a recording fake, template
// blobs built by the algorithm library, and byte helpers.
#ifndef FINGERPRINT_TA_STORAGE_TESTS_STORAGE_TEST_SUPPORT_H_
#define FINGERPRINT_TA_STORAGE_TESTS_STORAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fp_feature_table.h"
#include "storage_files.h"

// Calls of the fake LoadRegistTemps, and what it answers.
struct ReloadLog {
  std::vector<int32_t> users;
  int result = 0;
};
extern ReloadLog g_reloads;

class StorageTest : public testing::Test {
 protected:
  // g_feature_table as the application starts with it.
  static const FeatureTable kTableAtStart;

  // Random words the starting IDs come from; an empty list makes the
  // source fail.
  void SetRandomWords(std::vector<uint32_t> words);

  void SetUp() override;
  void TearDown() override;

  // Committed content of a storage file; `missing` when there is none.
  static Bytes Stored(const std::string& name, bool* missing = nullptr);
  static void Put(const std::string& name, const Bytes& content);

  std::string runtime_;
  std::vector<uint32_t> random_words_;
};

// The serialised template of a template with `views` views holding the
// given numbers of keypoints (placeholder links), and a coverage canvas of
// canvasWidth bytes × canvasHeight rows (none when either is 0). `seed`
// varies the bytes.
Bytes TemplateBlob(const std::vector<int32_t>& keypointsPerView, int32_t canvasWidth, int32_t canvasHeight,
                   uint8_t seed);

// Field-by-field equality (the records have padding).
bool SameItem(const FeatureItem& a, const FeatureItem& b);
bool SameTable(const FeatureTable& a, const FeatureTable& b);

// CRC-16/GSM one bit at a time, straight from its definition.
uint16_t BitwiseCrc(const uint8_t* data, size_t length);

// Little-endian byte writer for expected files.
class LittleEndian {
 public:
  explicit LittleEndian(size_t size) : bytes_(size, 0) {}
  LittleEndian& u16(size_t at, uint16_t v);
  LittleEndian& u32(size_t at, uint32_t v);
  LittleEndian& u64(size_t at, uint64_t v);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

#endif  // FINGERPRINT_TA_STORAGE_TESTS_STORAGE_TEST_SUPPORT_H_
