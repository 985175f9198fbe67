// Secure-storage client calls over a store: sessions, file handles,
// transactions and the test controls of trusty/storage_host.h.
#include <stdint.h>
#include <string.h>

#include "storage_store.h"
#include "trusty/storage.h"
#include "trusty/storage_host.h"

using trusty_storage::Bytes;
using trusty_storage::Change;
using trusty_storage::Changes;
using trusty_storage::Store;

namespace {

// Gives each session its own set of whole-file changes over one shared store. Opening with create
// or truncate, writing and deleting put an entry in the session's pending map; reads and size
// queries look there before the committed content; a commit hands the map to the store and empties
// it. A handle holds just a session and an escaped name, so each use looks the content up afresh.
// The store is begun before the first session is recorded and ended after the last one is erased.
// Injected errors come after the session or handle lookup but before the other arguments are
// checked.
struct Session {
  Changes pending;
};

// Must not outlive its session: closing a session erases its entries here, which is why the calls
// below can use g_sessions.at() without a check.
struct OpenFile {
  storage_session_t session;
  std::string host_name;
};

struct Fault {
  uint32_t skip = 0;
  uint32_t count = 0;
  int32_t error = 0;
};

// One-shot trigger. With skip 1 the first Due() lowers skip to 0 and answers false, the second
// disarms and answers true, and later ones answer false until it is armed again.
struct Countdown {
  bool armed = false;
  uint32_t skip = 0;
  // True on the armed call, which disarms it.
  bool Due() {
    if (!armed) return false;
    if (skip > 0) {
      --skip;
      return false;
    }
    armed = false;
    return true;
  }
};

// Files larger than this are refused, so that offsets and sizes stay far
// from overflow on a 32-bit host.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

// Replaced only while g_sessions is empty, so Begin and End reach the same store object.
std::unique_ptr<Store> g_store = trusty_storage::NewDirectoryStore();
std::map<storage_session_t, Session> g_sessions;
std::map<file_handle_t, OpenFile> g_files;
storage_session_t g_last_session = 0;
file_handle_t g_last_file = 0;

Fault g_faults[TRUSTY_STORAGE_CALL_KINDS];
Countdown g_short_read;
uint32_t g_short_read_bytes = 0;
Countdown g_crash;
int g_crash_status = 0;

// The injected error of this call of `call`, or 0.
int32_t Injected(trusty_storage_call call) {
  // With skip 1 and count 1, the first call lowers skip and works, the second lowers count and
  // fails, and the third finds count 0 and works.
  Fault& fault = g_faults[call];
  if (fault.count == 0) return 0;
  if (fault.skip > 0) {
    --fault.skip;
    return 0;
  }
  // UINT32_MAX means without end, so it is not counted down.
  if (fault.count != UINT32_MAX) --fault.count;
  return fault.error;
}

Session* FindSession(storage_session_t session) {
  auto it = g_sessions.find(session);
  return it == g_sessions.end() ? nullptr : &it->second;
}

OpenFile* FindFile(file_handle_t handle) {
  auto it = g_files.find(handle);
  return it == g_files.end() ? nullptr : &it->second;
}

// The file as `session` sees it: its pending change, else the committed one.
int32_t Current(const Session& session, const std::string& host_name, Bytes* content) {
  auto it = session.pending.find(host_name);
  // A pending deletion must hide the committed file, so the store is asked only when the session
  // has no entry at all for the name.
  if (it == session.pending.end()) return g_store->Load(host_name, content);
  if (it->second.deleted) return ERR_NOT_FOUND;
  *content = it->second.content;
  return 0;
}

int32_t Commit(Session* session) {
  // An empty transaction returns before the crash countdown, so it does not use up a skip.
  if (session->pending.empty()) return 0;
  int crash_status = g_crash.Due() ? g_crash_status : -1;
  int32_t result = g_store->Commit(session->pending, crash_status);
  // Cleared whatever the store answered: after a failed commit the session is back to seeing
  // committed content, and a retry has to make its changes again.
  session->pending.clear();
  return result;
}

int32_t FinishOperation(Session* session, uint32_t opflags) {
  return (opflags & STORAGE_OP_COMPLETE) ? Commit(session) : 0;
}

// Runs `body` with the store begun, beginning it for the call when no
// session holds it.
template <typename Body>
int64_t WithStore(Body body) {
  // An open session has already begun the store and still needs it, so Begin and End are called
  // here only when there is none.
  bool own = g_sessions.empty();
  if (own && g_store->Begin() != 0) return -1;
  int64_t result = body();
  if (own) g_store->End();
  return result;
}

}  // namespace

extern "C" int32_t storage_open_session(storage_session_t* session, const char* port) {
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_OPEN_SESSION)) return error;
  if (session == nullptr) return ERR_INVALID_ARGS;
  if (port == nullptr || strcmp(port, STORAGE_CLIENT_TD_PORT) != 0) return ERR_NOT_FOUND;
  // Begin comes before any session is recorded, so when it fails nothing is left to close.
  if (g_sessions.empty()) {
    if (int32_t error = g_store->Begin()) return error;
  }
  // Numbers run from 1 to INT32_MAX and then start at 1 again, passing over those still open; 0 is
  // not handed out and the signed counter cannot overflow.
  do {
    g_last_session = g_last_session == INT32_MAX ? 1 : g_last_session + 1;
  } while (g_sessions.count(g_last_session) != 0);
  g_sessions[g_last_session] = Session();
  *session = g_last_session;
  return 0;
}

extern "C" void storage_close_session(storage_session_t session) {
  if (g_sessions.erase(session) == 0) return;
  // erase() returns the next iterator, so the loop can drop this session's handles while walking
  // the map. The session's pending changes went with its own entry.
  for (auto it = g_files.begin(); it != g_files.end();) {
    it = it->second.session == session ? g_files.erase(it) : std::next(it);
  }
  if (g_sessions.empty()) g_store->End();
}

extern "C" int32_t storage_open_file(storage_session_t session, file_handle_t* handle, const char* name,
                                     uint32_t flags, uint32_t opflags) {
  Session* s = FindSession(session);
  if (s == nullptr) return ERR_BAD_HANDLE;
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_OPEN_FILE)) return error;
  if (handle == nullptr) return ERR_INVALID_ARGS;
  std::string host_name = trusty_storage::EscapeName(name);
  if (host_name.empty()) return ERR_NOT_VALID;
  Bytes content;
  int32_t found = Current(*s, host_name, &content);
  if (found == ERR_NOT_FOUND) {
    if (!(flags & STORAGE_FILE_OPEN_CREATE)) return ERR_NOT_FOUND;
    // The new file is an empty pending change, unseen by other sessions until a commit. It also
    // replaces a pending deletion of the same name.
    s->pending[host_name] = Change();
  } else if (found != 0) {
    return found;
  } else if ((flags & STORAGE_FILE_OPEN_CREATE) && (flags & STORAGE_FILE_OPEN_CREATE_EXCLUSIVE)) {
    return ERR_ALREADY_EXISTS;
  } else if (flags & STORAGE_FILE_OPEN_TRUNCATE) {
    s->pending[host_name] = Change();
  }
  // A failed commit returns before a handle is made, so the caller has nothing to close.
  if (int32_t error = FinishOperation(s, opflags)) return error;
  g_files[++g_last_file] = OpenFile{session, host_name};
  *handle = g_last_file;
  return 0;
}

extern "C" void storage_close_file(file_handle_t handle) { g_files.erase(handle); }

extern "C" int32_t storage_delete_file(storage_session_t session, const char* name, uint32_t opflags) {
  Session* s = FindSession(session);
  if (s == nullptr) return ERR_BAD_HANDLE;
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_DELETE)) return error;
  std::string host_name = trusty_storage::EscapeName(name);
  if (host_name.empty()) return ERR_NOT_VALID;
  Bytes content;
  // Answers ERR_NOT_FOUND both for a file that does not exist and for one this transaction has
  // already deleted.
  if (int32_t found = Current(*s, host_name, &content)) return found;
  Change deletion;
  deletion.deleted = true;
  s->pending[host_name] = deletion;
  return FinishOperation(s, opflags);
}

extern "C" int64_t storage_read(file_handle_t handle, storage_off_t offset, void* buffer, size_t size) {
  OpenFile* file = FindFile(handle);
  if (file == nullptr) return ERR_BAD_HANDLE;
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_READ)) return error;
  if (offset < 0 || (buffer == nullptr && size != 0) || size > kMaxFileBytes) return ERR_INVALID_ARGS;
  Bytes content;
  if (int32_t error = Current(g_sessions.at(file->session), file->host_name, &content)) return error;
  uint64_t start = static_cast<uint64_t>(offset);
  if (start >= content.size()) return 0;
  // Reading 8 bytes at offset 10 of a 14-byte file gives 4. The test above keeps the subtraction
  // from wrapping.
  size_t count = static_cast<size_t>(content.size() - start) < size ? static_cast<size_t>(content.size() - start)
                                                                     : size;
  // Due() stands first, so a read that reaches this line uses up the countdown even if it is short
  // already; failed reads and reads at or past the end do not.
  if (g_short_read.Due() && count > g_short_read_bytes) count = g_short_read_bytes;
  memcpy(buffer, content.data() + start, count);
  return static_cast<int64_t>(count);
}

extern "C" int64_t storage_write(file_handle_t handle, storage_off_t offset, const void* buffer, size_t size,
                                 uint32_t opflags) {
  OpenFile* file = FindFile(handle);
  if (file == nullptr) return ERR_BAD_HANDLE;
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_WRITE)) return error;
  // size is tested before it is subtracted, so the limit cannot wrap, and offset + size stays
  // within kMaxFileBytes.
  if (offset < 0 || (buffer == nullptr && size != 0) || size > kMaxFileBytes ||
      static_cast<uint64_t>(offset) > kMaxFileBytes - size) {
    return ERR_INVALID_ARGS;
  }
  Session* s = &g_sessions.at(file->session);
  Bytes content;
  if (int32_t error = Current(*s, file->host_name, &content)) return error;
  size_t end = static_cast<size_t>(offset) + size;
  // Writing 2 bytes at offset 12 of a 10-byte file makes end 14 and fills bytes 10 and 11 with
  // zeros. A write inside the file leaves its tail alone.
  if (content.size() < end) content.resize(end, 0);
  if (size > 0) memcpy(content.data() + offset, buffer, size);
  s->pending[file->host_name].deleted = false;
  s->pending[file->host_name].content = std::move(content);
  if (int32_t error = FinishOperation(s, opflags)) return error;
  return static_cast<int64_t>(size);
}

extern "C" int32_t storage_get_file_size(file_handle_t handle, uint64_t* size) {
  OpenFile* file = FindFile(handle);
  if (file == nullptr) return ERR_BAD_HANDLE;
  if (int32_t error = Injected(TRUSTY_STORAGE_CALL_GET_SIZE)) return error;
  if (size == nullptr) return ERR_INVALID_ARGS;
  Bytes content;
  if (int32_t error = Current(g_sessions.at(file->session), file->host_name, &content)) return error;
  *size = content.size();
  return 0;
}

extern "C" int32_t storage_end_transaction(storage_session_t session, bool complete) {
  Session* s = FindSession(session);
  if (s == nullptr) return ERR_BAD_HANDLE;
  if (complete) return Commit(s);
  // Only the changes are dropped. Handles stay open, though one to a file created in this
  // transaction then answers ERR_NOT_FOUND.
  s->pending.clear();
  return 0;
}

extern "C" void trusty_storage_host_fail(trusty_storage_call call, uint32_t skip, uint32_t count,
                                         int32_t error) {
  if (call < 0 || call >= TRUSTY_STORAGE_CALL_KINDS) return;
  // An error that is not negative gets count 0 and so never fires: callers take 0 as no fault, and
  // a positive value would look like a byte count.
  g_faults[call] = Fault{skip, error < 0 ? count : 0, error};
}

extern "C" void trusty_storage_host_short_read(uint32_t skip, uint32_t max_bytes) {
  g_short_read = Countdown{true, skip};
  g_short_read_bytes = max_bytes;
}

extern "C" void trusty_storage_host_crash_in_commit(uint32_t skip, int status) {
  g_crash = Countdown{true, skip};
  // A negative status would tell the store not to crash, so it becomes 0.
  g_crash_status = status < 0 ? 0 : status;
}

extern "C" void trusty_storage_host_clear_faults(void) {
  for (Fault& fault : g_faults) fault = Fault();
  g_short_read = Countdown();
  g_crash = Countdown();
}

extern "C" int trusty_storage_host_use_memory(int in_memory) {
  if (!g_sessions.empty()) return -1;
  g_store = in_memory ? trusty_storage::NewMemoryStore() : trusty_storage::NewDirectoryStore();
  return 0;
}

extern "C" size_t trusty_storage_host_open_sessions(void) { return g_sessions.size(); }

extern "C" size_t trusty_storage_host_open_files(void) { return g_files.size(); }

extern "C" int64_t trusty_storage_host_peek(const char* name, void* buffer, size_t capacity) {
  std::string host_name = trusty_storage::EscapeName(name);
  if (host_name.empty()) return -1;
  return WithStore([&]() -> int64_t {
    Bytes content;
    if (g_store->Load(host_name, &content) != 0) return -1;
    // Only the copy is limited by capacity; the answer is the full size, so a caller can ask for
    // the size with capacity 0.
    size_t count = capacity < content.size() ? capacity : content.size();
    if (count > 0) memcpy(buffer, content.data(), count);
    return static_cast<int64_t>(content.size());
  });
}

extern "C" int trusty_storage_host_flip_byte(const char* name, uint64_t offset, uint8_t mask) {
  std::string host_name = trusty_storage::EscapeName(name);
  if (host_name.empty()) return -1;
  return static_cast<int>(WithStore([&]() -> int64_t {
    Change change;
    if (g_store->Load(host_name, &change.content) != 0 || offset >= change.content.size()) return -1;
    change.content[static_cast<size_t>(offset)] ^= mask;
    // Goes straight to the store with crash status -1, so it neither uses up an armed crash nor
    // touches a session's pending changes.
    return g_store->Commit(Changes{{host_name, change}}, -1) == 0 ? 0 : -1;
  }));
}
