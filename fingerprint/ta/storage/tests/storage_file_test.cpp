// The one-session, one-file layer: pieces follow each other, the tail of a
// longer file stays, failures are logged and leave nothing open.
#include <string>

#include "fp_log.h"
#include "fp_storage_file.h"
#include "storage_test_support.h"
#include "trusty/errors.h"
#include "trusty/storage_host.h"

namespace {

class StorageFileTest : public StorageTest {};

TEST_F(StorageFileTest, PiecesAreWrittenOneAfterTheOtherAndTheTailStays) {
  // Ten bytes of 'z' are stored first. Writing "abc" and then "de" replaces bytes 0 to 4, and the
  // other five keep their 'z' because opening does not truncate.
  Put("f", Bytes(10, 'z'));
  ASSERT_EQ(vkp_file_open("f"), 1);
  EXPECT_EQ(trusty_storage_host_open_sessions(), 1u);
  EXPECT_EQ(vkp_file_write(1, "abc", 3), 3);
  EXPECT_EQ(vkp_file_write(1, "de", 2), 2);
  EXPECT_EQ(vkp_file_size(), 10);
  char buffer[16] = {};
  // Reading starts at the beginning of the file although the writes have advanced to offset 5, and
  // a 16-byte buffer yields just the 10 bytes there are.
  EXPECT_EQ(vkp_file_read(1, buffer, sizeof(buffer)), 10);
  EXPECT_EQ(std::string(buffer, 10), "abcdezzzzz");
  EXPECT_EQ(vkp_file_close(), 0);
  EXPECT_EQ(Stored("f"), Bytes({'a', 'b', 'c', 'd', 'e', 'z', 'z', 'z', 'z', 'z'}));
  EXPECT_EQ(vkp_file_close(), 0);  // nothing open: nothing to do
}

TEST_F(StorageFileTest, ExistsCreatesAnEmptyFileAndRemoveAnswersTheStorageError) {
  // Asking for a file that is not there creates it, so the answer is 1 even for a new name.
  EXPECT_EQ(vkp_file_exists("new"), 1);
  EXPECT_EQ(Stored("new").size(), 0u);
  EXPECT_EQ(vkp_file_remove("new"), 0);
  bool missing = false;
  // The size alone cannot show the removal, since a missing file also reads as empty; the flag
  // can.
  Stored("new", &missing);
  EXPECT_TRUE(missing);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vkp_file_remove("new"), ERR_NOT_FOUND);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vextalTA::Error:[-2] delete storage object size.\n\n");
  EXPECT_EQ(vkp_mkdir("/data/system/vextal/B", 0700), 0);
}

TEST_F(StorageFileTest, FailuresAreLoggedAlwaysAndLeaveNothingOpen) {
  // With the log switched off, the error lines must still appear. The fixture does not reset this
  // flag, so the test sets it back to 1 at the end.
  g_logFlag = 0;
  const struct {
    trusty_storage_call call;
    const char* line;
  } cases[] = {
      {TRUSTY_STORAGE_CALL_OPEN_SESSION, "vextalTA::Error: [-20] failed to open storage session\n\n"},
      {TRUSTY_STORAGE_CALL_OPEN_FILE, "vextalTA::Error: [-20] failed to open storage object\n\n"},
  };
  for (const auto& c : cases) {
    trusty_storage_host_fail(c.call, 0, 1, ERR_IO);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vkp_file_open("f"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
    EXPECT_EQ(vkp_file_exists("f"), 1);  // the next one works
  }

  ASSERT_EQ(vkp_file_open("f"), 1);
  // Each fault waits for its own kind of call, so all three can be set at once and the next write,
  // read and size query meet one each.
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_WRITE, 0, 1, ERR_IO);
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_READ, 0, 1, ERR_IO);
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_GET_SIZE, 0, 1, ERR_IO);
  char buffer[4];
  testing::internal::CaptureStderr();
  // The three calls report failure differently: a write gives -1, a read passes on the storage
  // error, and the size becomes 0.
  EXPECT_EQ(vkp_file_write(1, "abcd", 4), -1);
  EXPECT_EQ(vkp_file_read(1, buffer, 4), ERR_IO);
  EXPECT_EQ(vkp_file_size(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vextalTA::Error:[-20] writing storage object.\n\n"
            "vextalTA::Error:[-20] reading storage object.\n\n"
            "vextalTA::Error:[-20] get storage object size.\n\n");
  EXPECT_EQ(vkp_file_write(1, "abcd", 4), 4);  // from offset 0: the failed write did not advance
  vkp_file_close();
  EXPECT_EQ(Stored("f"), Bytes({'a', 'b', 'c', 'd'}));
  g_logFlag = 1;
}

}  // namespace
