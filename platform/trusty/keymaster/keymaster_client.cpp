// Keymaster client over a key file of the runtime directory (see
// trusty/keymaster_host.h).
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/keymaster.h"
#include "trusty/keymaster_host.h"
#include "trusty/random.h"

namespace {

trusty_keymaster_fault g_fault = TRUSTY_KEYMASTER_FAULT_NONE;
std::set<keymaster_session_t> g_sessions;
keymaster_session_t g_nextSession = 1;

// Wipes a key copy so that it does not outlive its use in freed memory.
void wipe(void* buffer, size_t length) {
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) bytes[i] = 0;
}

// Repeats `step(done)` (a read or write of the bytes after `done`) until
// `length` bytes are through. Returns false on an error or end of file.
template <typename Step>
bool allBytes(size_t length, Step step) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates the key file from fresh random bytes unless one exists. Returns
// false when no key file could be made.
bool createKeyFile(const std::string& path) {
  uint8_t key[TRUSTY_KEYMASTER_KEY_BYTES];
  if (trusty_random_bytes(key, sizeof(key)) != 0) return false;
  std::string temp = path + ".new-" + std::to_string(getpid());
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 &&
                 allBytes(sizeof(key), [&](size_t done) { return write(fd, key + done, sizeof(key) - done); }) &&
                 fsync(fd) == 0;
  wipe(key, sizeof(key));
  if (fd >= 0) close(fd);
  // link() never replaces: a key created meanwhile by another start wins.
  bool placed = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return placed;
}

// Reads the key into `key`. Returns 0 or a negative error.
int readKey(uint8_t* key) {
  const char* runtime = trusty_host_runtime_dir();
  if (runtime[0] == '\0') return ERR_BAD_STATE;
  std::string path = std::string(runtime) + "/" + TRUSTY_KEYMASTER_KEY_FILE;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (!createKeyFile(path)) return ERR_IO;
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return errno == ELOOP ? ERR_NOT_VALID : ERR_IO;
  struct stat st;
  bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & 077) == 0 && st.st_size == TRUSTY_KEYMASTER_KEY_BYTES;
  bool read = usable && allBytes(TRUSTY_KEYMASTER_KEY_BYTES, [&](size_t done) {
                return ::read(fd, key + done, TRUSTY_KEYMASTER_KEY_BYTES - done);
              });
  close(fd);
  if (!usable) return ERR_NOT_VALID;
  return read ? NO_ERROR : ERR_IO;
}

}  // namespace

extern "C" void trusty_keymaster_host_fault(trusty_keymaster_fault fault) { g_fault = fault; }

extern "C" size_t trusty_keymaster_host_open_sessions(void) { return g_sessions.size(); }

extern "C" int keymaster_open(void) {
  if (g_fault == TRUSTY_KEYMASTER_FAULT_NO_SESSION) return ERR_NOT_FOUND;
  keymaster_session_t session = g_nextSession++;
  g_sessions.insert(session);
  return session;
}

extern "C" void keymaster_close(keymaster_session_t session) { g_sessions.erase(session); }

extern "C" int keymaster_get_auth_token_key(keymaster_session_t session, uint8_t** key_buf, uint32_t* size) {
  if (key_buf == nullptr || size == nullptr) return ERR_INVALID_ARGS;
  if (g_sessions.count(session) == 0) return ERR_BAD_HANDLE;
  uint8_t key[TRUSTY_KEYMASTER_KEY_BYTES];
  int rc = readKey(key);
  if (rc != NO_ERROR) {
    wipe(key, sizeof(key));
    return rc;
  }
  auto* buffer = static_cast<uint8_t*>(malloc(sizeof(key)));
  if (buffer == nullptr) {
    wipe(key, sizeof(key));
    return ERR_NO_MEMORY;
  }
  memcpy(buffer, key, sizeof(key));
  wipe(key, sizeof(key));
  *key_buf = buffer;
  *size = TRUSTY_KEYMASTER_KEY_BYTES;
  switch (g_fault) {
    case TRUSTY_KEYMASTER_FAULT_ZERO_LENGTH:
      // A buffer without key bytes: nothing of the key reaches the caller.
      wipe(buffer, sizeof(key));
      free(buffer);
      *key_buf = static_cast<uint8_t*>(calloc(1, 1));
      *size = 0;
      return NO_ERROR;
    case TRUSTY_KEYMASTER_FAULT_NONZERO_RESULT:
      return ERR_GENERIC;
    default:
      return NO_ERROR;
  }
}
