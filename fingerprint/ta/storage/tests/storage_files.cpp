/*
 * Reads committed files through the host's peek call and writes them through a storage session of
 * its own, so tests can prepare and inspect storage independently of the file layer they exercise.
 */
#include "storage_files.h"

#include <gtest/gtest.h>

#include "trusty/storage.h"
#include "trusty/storage_host.h"

Bytes StoredFile(const std::string& name, bool* missing) {
  // A first call without a buffer asks for the size; a negative answer means there is no such
  // file.
  int64_t size = trusty_storage_host_peek(name.c_str(), nullptr, 0);
  if (missing != nullptr) *missing = size < 0;
  Bytes content(size > 0 ? static_cast<size_t>(size) : 0);
  if (size > 0) trusty_storage_host_peek(name.c_str(), content.data(), content.size());
  return content;
}

void PutFile(const std::string& name, const Bytes& content) {
  storage_session_t session = 0;
  ASSERT_EQ(storage_open_session(&session, STORAGE_CLIENT_TD_PORT), 0);
  file_handle_t file = 0;
  ASSERT_EQ(storage_open_file(session, &file, name.c_str(), STORAGE_FILE_OPEN_CREATE | STORAGE_FILE_OPEN_TRUNCATE,
                              0),
            0);
  // STORAGE_OP_COMPLETE commits the truncation together with the new content.
  ASSERT_EQ(storage_write(file, 0, content.data(), content.size(), STORAGE_OP_COMPLETE),
            static_cast<int64_t>(content.size()));
  storage_close_session(session);
}
