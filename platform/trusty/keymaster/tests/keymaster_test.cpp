/*
 * Runs the keymaster client against real key files in a fresh temporary runtime directory for each
 * test. Most tests prepare the key file, the random source or an injected fault, then make one
 * round trip through open, key request and close, and compare the result, the slots and the file
 * left on disk. The fault setting, random source and open sessions are process-wide, so the
 * fixture resets the first two and checks that no session stays open. A test that opens a session
 * itself must therefore close it before it ends.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/host_random.h"
#include "trusty/keymaster.h"
#include "trusty/keymaster_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts up from `first`, wrapping modulo 256, so a misplaced or missing byte shows in a
// comparison: Sequence(32, 0x90) runs from 0x90 to 0xaf.
Bytes Sequence(size_t length, uint8_t first) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

class KeymasterTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/vextal-keymaster-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
    keyPath_ = runtime_ + "/" + TRUSTY_KEYMASTER_KEY_FILE;
    trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NONE);
  }
  void TearDown() override {
    trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NONE);
    // The installed source may point at a vector local to the test body, which is already
    // destroyed here.
    trusty_set_random_source(nullptr, nullptr);
    EXPECT_EQ(trusty_keymaster_host_open_sessions(), 0u);
    std::filesystem::remove_all(runtime_);
  }

  // The temporary stream is closed at the end of its statement, so the bytes are in the file
  // before the mode changes. chmod sets the exact mode whatever the umask, which the permission
  // cases depend on.
  void WriteKeyFile(const std::string& path, const Bytes& key, mode_t mode) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(key.data()),
                                                static_cast<std::streamsize>(key.size()));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // A missing file reads as an empty vector, and a symbolic link is followed to its target.
  static Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // One session, one key request, the session closed. The key buffer is
  // copied out and freed.
  struct Answer {
    int result;
    bool buffer;
    uint32_t size;
    Bytes key;
  };
  static Answer Request() {
    int session = keymaster_open();
    EXPECT_GE(session, 0);
    uint8_t* key = nullptr;
    uint32_t size = 0;
    // Braced initializers are evaluated left to right, so the call fills both slots before
    // `buffer` and `size` read them.
    Answer answer{keymaster_get_auth_token_key(session, &key, &size), key != nullptr, size, {}};
    keymaster_close(session);
    // Copies even when the result is an error, so tests can see what a failed request left in the
    // slots.
    if (key != nullptr) answer.key.assign(key, key + size);
    free(key);
    return answer;
  }

  std::string runtime_;
  std::string keyPath_;
};

TEST_F(KeymasterTest, HandsOutTheKeyOfAKeyFileBroughtByTheTest) {
  Bytes key = Sequence(TRUSTY_KEYMASTER_KEY_BYTES, 0x40);
  WriteKeyFile(keyPath_, key, 0600);
  Answer answer = Request();
  EXPECT_EQ(answer.result, 0);
  EXPECT_EQ(answer.size, TRUSTY_KEYMASTER_KEY_BYTES);
  EXPECT_EQ(answer.key, key);
}

// Succeeds only when the source holds exactly `length` bytes, so an empty vector acts as a failing
// source.
int KnownRandom(void* context, void* buffer, size_t length) {
  Bytes* source = static_cast<Bytes*>(context);
  if (source->size() != length) return -1;
  memcpy(buffer, source->data(), length);
  return 0;
}

TEST_F(KeymasterTest, FirstRequestCreatesAPrivateRandomKeyThatLaterRequestsKeep) {
  Bytes random = Sequence(TRUSTY_KEYMASTER_KEY_BYTES, 0x90);
  // The source is held by pointer, so assigning to `random` later changes what the next draw would
  // return.
  trusty_set_random_source(&KnownRandom, &random);
  Answer first = Request();
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.key, random);
  struct stat st;
  // lstat examines the entry itself, so a symbolic link in place of the key file would fail the
  // check.
  ASSERT_EQ(lstat(keyPath_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileBytes(keyPath_), random);

  // Another random draw must not replace the key once it exists.
  random = Sequence(TRUSTY_KEYMASTER_KEY_BYTES, 0x10);
  Answer second = Request();
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.key, first.key);
  // Nothing but the key file is left in the runtime directory.
  size_t entries = 0;
  // A leftover temporary file from key creation would raise the count to 2.
  for (const auto& entry : std::filesystem::directory_iterator(runtime_)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

// The draw fails before any file is opened, so the error returns with the slots untouched and
// `buffer` false.
TEST_F(KeymasterTest, FailingRandomSourceGivesNoKeyAndNoFile) {
  Bytes none;
  trusty_set_random_source(&KnownRandom, &none);
  Answer answer = Request();
  EXPECT_LT(answer.result, 0);
  EXPECT_FALSE(answer.buffer);
  EXPECT_FALSE(std::filesystem::exists(keyPath_));
}

// Each case breaks one condition and keeps the others: lengths of 31, 33 and 0 miss the required
// 32, and modes 0640 and 0604 leave 040 and 004 under the mask 077. The link's target would pass
// every check by itself, so only the refusal to follow links can reject it.
TEST_F(KeymasterTest, RefusesKeyFilesThatAreNotPrivateWholeKeys) {
  struct Case {
    const char* name;
    size_t length;
    mode_t mode;
    bool symlink;
  };
  const Case cases[] = {
      {"short", TRUSTY_KEYMASTER_KEY_BYTES - 1, 0600, false},
      {"long", TRUSTY_KEYMASTER_KEY_BYTES + 1, 0600, false},
      {"empty", 0, 0600, false},
      {"group readable", TRUSTY_KEYMASTER_KEY_BYTES, 0640, false},
      {"others readable", TRUSTY_KEYMASTER_KEY_BYTES, 0604, false},
      {"symbolic link to a good key", TRUSTY_KEYMASTER_KEY_BYTES, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file, since symlink() fails when the name is taken.
    std::filesystem::remove(keyPath_);
    Bytes key = Sequence(c.length, 7);
    if (c.symlink) {
      std::string target = runtime_ + "/elsewhere";
      WriteKeyFile(target, key, c.mode);
      ASSERT_EQ(symlink(target.c_str(), keyPath_.c_str()), 0);
    } else {
      WriteKeyFile(keyPath_, key, c.mode);
    }
    Answer answer = Request();
    EXPECT_EQ(answer.result, ERR_NOT_VALID);
    EXPECT_FALSE(answer.buffer);
    EXPECT_EQ(FileBytes(keyPath_), key);  // left as it was, not replaced
  }
}

TEST_F(KeymasterTest, InjectedFaults) {
  Bytes key = Sequence(TRUSTY_KEYMASTER_KEY_BYTES, 0x21);
  // The key file must be valid because the last two faults take effect only after the key has been
  // read.
  WriteKeyFile(keyPath_, key, 0600);

  trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NO_SESSION);
  // Called directly because Request() expects a session handle of 0 or above.
  EXPECT_EQ(keymaster_open(), ERR_NOT_FOUND);
  EXPECT_EQ(trusty_keymaster_host_open_sessions(), 0u);

  trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_ZERO_LENGTH);
  Answer zero = Request();
  EXPECT_EQ(zero.result, 0);
  EXPECT_TRUE(zero.buffer);
  EXPECT_EQ(zero.size, 0u);

  // The slots are filled with the real key: a caller that looks only at
  // the slots would sign with it.
  trusty_keymaster_host_fault(TRUSTY_KEYMASTER_FAULT_NONZERO_RESULT);
  Answer nonzero = Request();
  EXPECT_EQ(nonzero.result, ERR_GENERIC);
  EXPECT_EQ(nonzero.size, TRUSTY_KEYMASTER_KEY_BYTES);
  EXPECT_EQ(nonzero.key, key);
}

TEST_F(KeymasterTest, KeyRequestNeedsAnOpenSession) {
  uint8_t* key = nullptr;
  uint32_t size = 0;
  int session = keymaster_open();
  keymaster_close(session);
  // Handles count up and closing erases them, so this one is unknown now and the request stops
  // before touching the slots.
  EXPECT_EQ(keymaster_get_auth_token_key(session, &key, &size), ERR_BAD_HANDLE);
  EXPECT_EQ(key, nullptr);
  session = keymaster_open();
  // With a session open, the null slot is the only reason left to refuse.
  EXPECT_EQ(keymaster_get_auth_token_key(session, nullptr, &size), ERR_INVALID_ARGS);
  keymaster_close(session);
}

}  // namespace
