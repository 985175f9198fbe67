// Client semantics of the storage stand-in, the same over the directory and
// the in-memory store: handles, create without truncation, writes that grow
// the file, short reads at the end, transactions, and injected faults.
#include <algorithm>
#include <string>
#include <vector>

#include "storage_fixture.h"

namespace {

// Runs each test twice, with the parameter choosing the store before the test body starts, so both
// stores have to show the same behaviour. The tests drive the client calls through sessions and
// handles, then compare what the session sees with the committed content, which is looked up apart
// from any transaction. Faults are armed through the host controls just before the calls they
// should hit, and the counts of open sessions and files show whether anything was left behind.
class StorageClientTest : public StorageFixture, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { UseStore(GetParam()); }
};

// Asks for exactly the reported size, so a size that disagrees with the content, or a short read,
// fails the test here.
std::string ReadAll(file_handle_t file) {
  uint64_t size = 0;
  EXPECT_EQ(storage_get_file_size(file, &size), 0);
  std::string content(static_cast<size_t>(size), '\0');
  EXPECT_EQ(storage_read(file, 0, content.data(), content.size()), static_cast<int64_t>(size));
  return content;
}

TEST_P(StorageClientTest, HandlesAreNeverZeroAndUnknownPortsAndHandlesAreRefused) {
  storage_session_t unused = 77;
  EXPECT_EQ(storage_open_session(&unused, "com.android.trusty.storage.client.tp"), ERR_NOT_FOUND);
  // A refused open must leave the caller's variable as it was.
  EXPECT_EQ(unused, 77);
  storage_session_t a = OpenSession(), b = OpenSession();
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(a, &file, "f", STORAGE_FILE_OPEN_CREATE, 0), 0);
  EXPECT_NE(file, 0u);
  EXPECT_EQ(trusty_storage_host_open_sessions(), 2u);
  EXPECT_EQ(trusty_storage_host_open_files(), 1u);

  uint64_t size = 0;
  EXPECT_EQ(storage_get_file_size(file + 1, &size), ERR_BAD_HANDLE);
  // Both numbers are positive, so their sum equals neither and names no open session.
  EXPECT_EQ(storage_open_file(a + b, &file, "f", STORAGE_FILE_OPEN_CREATE, 0), ERR_BAD_HANDLE);
  EXPECT_EQ(storage_open_file(a, &file, "", STORAGE_FILE_OPEN_CREATE, 0), ERR_NOT_VALID);
  // 300 plain characters need no escaping but exceed the limit of 240, so the name is refused like
  // the empty one above.
  EXPECT_EQ(storage_open_file(a, &file, std::string(300, 'x').c_str(), STORAGE_FILE_OPEN_CREATE, 0),
            ERR_NOT_VALID);

  storage_close_session(a);  // closes its file too
  storage_close_session(b);
  EXPECT_EQ(trusty_storage_host_open_files(), 0u);
}

TEST_P(StorageClientTest, CreateKeepsContentWritesGrowTheFileAndReadsEndShort) {
  Store("table", "0123456789");
  storage_session_t session = OpenSession();
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(session, &file, "table", STORAGE_FILE_OPEN_CREATE, 0), 0);
  EXPECT_EQ(ReadAll(file), "0123456789");

  EXPECT_EQ(storage_write(file, 2, "ab", 2, STORAGE_OP_COMPLETE), 2);  // inside: the tail stays
  EXPECT_EQ(storage_write(file, 12, "XY", 2, STORAGE_OP_COMPLETE), 2);  // beyond: a zero gap
  // The length is given because the content holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(ReadAll(file), std::string("01ab456789\0\0XY", 14));
  EXPECT_EQ(Committed("table"), std::string("01ab456789\0\0XY", 14));

  char buffer[8] = {};
  // Four of the 14 bytes are left from offset 10. At the end or past it a read answers 0, which is
  // no error; a negative offset is one.
  EXPECT_EQ(storage_read(file, 10, buffer, sizeof(buffer)), 4);
  EXPECT_EQ(storage_read(file, 14, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(storage_read(file, 99, buffer, sizeof(buffer)), 0);
  EXPECT_EQ(storage_read(file, -1, buffer, sizeof(buffer)), ERR_INVALID_ARGS);

  file_handle_t other = 0;
  EXPECT_EQ(storage_open_file(session, &other, "missing", 0, 0), ERR_NOT_FOUND);
  EXPECT_EQ(storage_open_file(session, &other, "table",
                              STORAGE_FILE_OPEN_CREATE | STORAGE_FILE_OPEN_CREATE_EXCLUSIVE, 0),
            ERR_ALREADY_EXISTS);
  // Truncation is a change like any other, and the flag in the last argument commits it at once,
  // so the committed content is empty as well.
  ASSERT_EQ(storage_open_file(session, &other, "table", STORAGE_FILE_OPEN_TRUNCATE, STORAGE_OP_COMPLETE), 0);
  EXPECT_EQ(ReadAll(other), "");
  EXPECT_EQ(Committed("table"), "");
  storage_close_file(other);
  storage_close_file(file);
  storage_close_session(session);
}

TEST_P(StorageClientTest, DeleteAnswersNotFoundForAMissingFileAndInvalidatesOpenHandles) {
  Store("gone", "abc");
  storage_session_t session = OpenSession();
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(session, &file, "gone", 0, 0), 0);
  EXPECT_EQ(storage_delete_file(session, "gone", STORAGE_OP_COMPLETE), 0);
  EXPECT_FALSE(Exists("gone"));
  uint64_t size = 0;
  // The handle is still known, so the answer is ERR_NOT_FOUND for its file and not ERR_BAD_HANDLE.
  EXPECT_EQ(storage_get_file_size(file, &size), ERR_NOT_FOUND);
  // A write looks the file up first, so it cannot bring a deleted file back; that takes an open
  // with the create flag.
  EXPECT_EQ(storage_write(file, 0, "x", 1, STORAGE_OP_COMPLETE), ERR_NOT_FOUND);
  EXPECT_EQ(storage_delete_file(session, "gone", STORAGE_OP_COMPLETE), ERR_NOT_FOUND);
  EXPECT_EQ(storage_delete_file(session, "never", 0), ERR_NOT_FOUND);
  storage_close_file(file);
  storage_close_session(session);
}

TEST_P(StorageClientTest, ChangesBecomeDurableOnlyWhenCommitted) {
  storage_session_t session = OpenSession();
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(session, &file, "t", STORAGE_FILE_OPEN_CREATE, 0), 0);
  EXPECT_FALSE(Exists("t"));  // the creation is part of the transaction
  ASSERT_EQ(storage_write(file, 0, "one", 3, 0), 3);
  EXPECT_EQ(ReadAll(file), "one");  // the session sees its own change
  EXPECT_FALSE(Exists("t"));
  ASSERT_EQ(storage_end_transaction(session, true), 0);
  EXPECT_EQ(Committed("t"), "one");

  ASSERT_EQ(storage_write(file, 0, "two", 3, 0), 3);
  // Discards "two" but keeps the handle, which then reads the committed "one" again.
  ASSERT_EQ(storage_end_transaction(session, false), 0);
  EXPECT_EQ(ReadAll(file), "one");
  ASSERT_EQ(storage_write(file, 0, "six", 3, 0), 3);
  // Within one transaction the later change to a name replaces the earlier one, so the pending
  // entry is now a deletion and no longer "six".
  ASSERT_EQ(storage_delete_file(session, "t", 0), 0);
  storage_close_file(file);
  storage_close_session(session);  // drops the uncommitted write and deletion
  EXPECT_EQ(Committed("t"), "one");
}

// One pass over every call kind as the application makes them; answers the
// first error, 0 when all worked.
int64_t UseEveryCall() {
  storage_session_t session = 0;
  int64_t result = storage_open_session(&session, STORAGE_CLIENT_TD_PORT);
  if (result != 0) return result;
  file_handle_t file = 0;
  char buffer[16];
  uint64_t size = 0;
  result = storage_open_file(session, &file, "f", STORAGE_FILE_OPEN_CREATE, 0);
  // Reads and writes answer byte counts, which min() turns into 0 while negative errors pass: 7
  // becomes 0 and ERR_IO stays ERR_IO.
  if (result == 0) result = std::min<int64_t>(storage_read(file, 0, buffer, sizeof(buffer)), 0);
  if (result == 0) result = std::min<int64_t>(storage_write(file, 0, "CONTENT", 7, STORAGE_OP_COMPLETE), 0);
  if (result == 0) result = storage_get_file_size(file, &size);
  if (result == 0) {
    result = storage_delete_file(session, "other", 0);
    // The file is not expected to exist, so this answer is the normal one. An injected error is
    // returned before the lookup and therefore still shows.
    if (result == ERR_NOT_FOUND) result = 0;
  }
  // Reached after a failure in any call past the session open, so an injected fault leaves no
  // session behind.
  storage_close_session(session);
  return result;
}

// Each injected fault answers its error once, after the calls it skips, and
// changes nothing; the next call works again.
TEST_P(StorageClientTest, InjectedFaultsAnswerTheirErrorOnceAndChangeNothing) {
  struct Case {
    trusty_storage_call call;
    int32_t error;
    const char* content_after;  // the write comes before the size and the deletion
  };
  const Case cases[] = {
      {TRUSTY_STORAGE_CALL_OPEN_SESSION, ERR_IO, "content"},
      {TRUSTY_STORAGE_CALL_OPEN_FILE, ERR_NOT_ALLOWED, "content"},
      {TRUSTY_STORAGE_CALL_READ, ERR_IO, "content"},
      {TRUSTY_STORAGE_CALL_WRITE, ERR_IO, "content"},
      {TRUSTY_STORAGE_CALL_GET_SIZE, ERR_GENERIC, "CONTENT"},
      {TRUSTY_STORAGE_CALL_DELETE, ERR_IO, "CONTENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Puts the lower-case content back after the previous case, before the fault is armed, so that
    // setting up cannot use the fault up.
    Store("f", "content");
    trusty_storage_host_fail(c.call, 0, 1, c.error);
    EXPECT_EQ(UseEveryCall(), c.error);
    // A fault before or in the write leaves "content"; one in the size query or the deletion comes
    // after the write has committed "CONTENT".
    EXPECT_EQ(Committed("f"), c.content_after);
    EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
    EXPECT_EQ(UseEveryCall(), 0);
    EXPECT_EQ(Committed("f"), "CONTENT");
  }

  // Each pass reads once, so skip 1 lets the first pass work, fails the second and is spent by the
  // third.
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_READ, 1, 1, ERR_IO);
  EXPECT_EQ(UseEveryCall(), 0);
  EXPECT_EQ(UseEveryCall(), ERR_IO);
  EXPECT_EQ(UseEveryCall(), 0);
  // With UINT32_MAX the fault does not wear out, so both passes fail.
  trusty_storage_host_fail(TRUSTY_STORAGE_CALL_READ, 0, UINT32_MAX, ERR_IO);
  EXPECT_EQ(UseEveryCall(), ERR_IO);
  EXPECT_EQ(UseEveryCall(), ERR_IO);
}

TEST_P(StorageClientTest, ShortReadAndFlippedByte) {
  Store("f", "abcdef");
  // Skips one read and then limits one to 2 bytes, so the three reads below give 6, 2 and 6.
  trusty_storage_host_short_read(1, 2);
  storage_session_t session = OpenSession();
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(session, &file, "f", 0, 0), 0);
  char buffer[6];
  EXPECT_EQ(storage_read(file, 0, buffer, 6), 6);
  EXPECT_EQ(storage_read(file, 0, buffer, 6), 2);
  EXPECT_EQ(storage_read(file, 0, buffer, 6), 6);

  // 'd' is 0x64, and XOR with 0x20 makes it 0x44, 'D'. Offset 6 is one past the last byte and is
  // refused. The open handle sees the flip because the session has no pending change for the file.
  EXPECT_EQ(trusty_storage_host_flip_byte("f", 3, 0x20), 0);
  EXPECT_EQ(trusty_storage_host_flip_byte("f", 6, 0x20), -1);
  EXPECT_EQ(trusty_storage_host_flip_byte("none", 0, 0x20), -1);
  EXPECT_EQ(storage_read(file, 0, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "abcDef");
  storage_close_file(file);
  storage_close_session(session);
}

// The lambda names the two runs, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, StorageClientTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Memory" : "Directory";
                         });

}  // namespace
