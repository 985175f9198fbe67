// One storage session and one open file at a time, over the Trusty client.
#include "fp_log.h"
#include "fp_storage_file.h"
#include "trusty/storage.h"

namespace {

// Keeps one session, one open file and one write position in shared state, which is why the read,
// write and size calls need no real handle. vkp_file_open sets all three, each good write moves
// the position on, and vkp_file_close commits and drops the handles. Work on a file therefore has
// to sit between an open and a close. Deleting is the exception: it joins an open session or
// brings its own.
storage_session_t g_session = 0;  // 0: none
file_handle_t g_file = 0;         // 0: none
uint64_t g_writePos = 0;

void closeSession() {
  storage_close_session(g_session);
  g_session = 0;
}

int32_t openSession() {
  int32_t rc = storage_open_session(&g_session, STORAGE_CLIENT_TD_PORT);
  if (rc < 0) {
    FP_LOG_ALWAYS("Error: [%d] failed to open storage session\n\n", rc);
    g_session = 0;
  }
  return rc;
}

}  // namespace

extern "C" int vkp_file_open(const char* name) {
  // This also commits the earlier file and ends its session, so the next line opens a fresh one.
  if (g_file != 0) vkp_file_close();  // never two open files
  if (g_session == 0 && openSession() < 0) return 0;
  int32_t rc = storage_open_file(g_session, &g_file, name, STORAGE_FILE_OPEN_CREATE, 0);
  if (rc < 0) {
    FP_LOG_ALWAYS("Error: [%d] failed to open storage object\n\n", rc);
    g_file = 0;
    // With both handles back at 0, a vkp_file_close after a failed open does nothing, which
    // vkp_file_exists relies on.
    closeSession();
    return 0;
  }
  g_writePos = 0;
  return 1;
}

extern "C" int vkp_file_close(void) {
  if (g_file != 0) {
    storage_close_file(g_file);
    // The commit needs a live session, so it comes before closeSession.
    storage_end_transaction(g_session, true);
    closeSession();
  }
  g_file = 0;
  return 0;
}

extern "C" int vkp_file_exists(const char* name) {
  int opened = vkp_file_open(name);
  vkp_file_close();
  return opened == 1 ? 1 : -1;
}

extern "C" int vkp_file_read(int /*fd*/, void* buffer, int length) {
  // A negative length is turned away here because the cast to size_t would make it a huge count.
  int64_t rc = length < 0 ? ERR_INVALID_ARGS : storage_read(g_file, 0, buffer, static_cast<size_t>(length));
  if (rc < 0) FP_LOG_ALWAYS("Error:[%d] reading storage object.\n\n", static_cast<int32_t>(rc));
  return static_cast<int>(rc);
}

extern "C" int vkp_file_write(int /*fd*/, const void* buffer, int length) {
  int64_t rc = length < 0 ? ERR_INVALID_ARGS
                          : storage_write(g_file, static_cast<storage_off_t>(g_writePos), buffer,
                                          static_cast<size_t>(length), STORAGE_OP_COMPLETE);
  if (rc < 0) {
    FP_LOG_ALWAYS("Error:[%d] writing storage object.\n\n", static_cast<int32_t>(rc));
    return -1;
  }
  // Writes of 24 and then 160 bytes land at offsets 0 and 24 and leave the position at 184.
  g_writePos += static_cast<uint32_t>(length);
  return length;
}

extern "C" int vkp_file_get_size(uint64_t* size) {
  int32_t rc = storage_get_file_size(g_file, size);
  if (rc < 0) FP_LOG_ALWAYS("Error:[%d] get storage object size.\n\n", rc);
  return rc < 0 ? rc : 0;
}

extern "C" int vkp_file_size(void) {
  uint64_t size = 0;
  if (vkp_file_get_size(&size) != 0) return 0;
  return static_cast<int>(static_cast<uint32_t>(size));
}

extern "C" int vkp_file_remove(const char* name) {
  // Noted before openSession sets g_session. A borrowed session stays open, since the file still
  // open in it needs it.
  bool ownSession = g_session == 0;
  if (ownSession) {
    int32_t rc = openSession();
    if (rc < 0) return rc;
  }
  int32_t rc = storage_delete_file(g_session, name, STORAGE_OP_COMPLETE);
  if (ownSession) {
    storage_end_transaction(g_session, true);
    closeSession();
  }
  if (rc < 0) FP_LOG_ALWAYS("Error:[%d] delete storage object size.\n\n", rc);
  return rc;
}

extern "C" int vkp_mkdir(const char* /*path*/, uint32_t /*mode*/) { return 0; }
