// A fresh runtime directory per test, the store chosen by the test, and
// helpers that open sessions and files the way the application does.
#ifndef PLATFORM_TRUSTY_STORAGE_TESTS_STORAGE_FIXTURE_H_
#define PLATFORM_TRUSTY_STORAGE_TESTS_STORAGE_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "trusty/host.h"
#include "trusty/storage.h"
#include "trusty/storage_host.h"

class StorageFixture : public testing::Test {
 protected:
  void UseStore(bool in_memory) {
    char pattern[] = "/tmp/trusty-storage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    ASSERT_EQ(trusty_host_set_runtime_dir(runtime_.c_str()), 0);
    ASSERT_EQ(trusty_storage_host_use_memory(in_memory ? 1 : 0), 0);
    trusty_storage_host_clear_faults();
  }

  void SetUp() override { UseStore(false); }

  void TearDown() override {
    trusty_storage_host_clear_faults();
    EXPECT_EQ(trusty_storage_host_open_sessions(), 0u);
    EXPECT_EQ(trusty_storage_host_open_files(), 0u);
    std::filesystem::remove_all(runtime_);
  }

  std::string StorageDir() const { return runtime_ + "/" + TRUSTY_STORAGE_DIR_NAME; }

  storage_session_t OpenSession() {
    storage_session_t session = 0;
    EXPECT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), 0);
    return session;
  }

  // Committed content of `name`, "" when missing (see Exists).
  static std::string Committed(const char* name) {
    int64_t size = trusty_storage_host_peek(name, nullptr, 0);
    if (size <= 0) return std::string();
    std::string content(static_cast<size_t>(size), '\0');
    trusty_storage_host_peek(name, content.data(), content.size());
    return content;
  }

  static bool Exists(const char* name) { return trusty_storage_host_peek(name, nullptr, 0) >= 0; }

  // Writes `content` to `name` from offset 0 in a session of its own, committed.
  void Store(const char* name, const std::string& content) {
    storage_session_t session = OpenSession();
    file_handle_t file = 0;
    ASSERT_EQ(storage_open_file(session, &file, name, STORAGE_FILE_OPEN_CREATE, 0), 0);
    ASSERT_EQ(storage_write(file, 0, content.data(), content.size(), STORAGE_OP_COMPLETE),
              static_cast<int64_t>(content.size()));
    storage_close_file(file);
    storage_close_session(session);
  }

  std::string runtime_;
};

#endif  // PLATFORM_TRUSTY_STORAGE_TESTS_STORAGE_FIXTURE_H_
