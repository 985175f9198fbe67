// Store in a private host directory, durable by write-to-temporary and
// rename (see trusty/storage_host.h).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage_store.h"
#include "trusty/errors.h"
#include "trusty/host.h"
#include "trusty/storage_host.h"

namespace trusty_storage {

namespace {

// Prefix of temporary files; escaped names never begin with '.'.
const char kTempPrefix[] = ".tmp-";

// Continues after short writes and interrupted calls. Empty content succeeds without a write,
// which lets an empty file be committed.
bool WriteAll(int fd, const Bytes& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Begin() must succeed before Load() or Commit(), which resolve names relative to `dir_fd_`. They
// thus stay in the directory whose owner and mode were checked, even if its path later points
// elsewhere.
class DirectoryStore : public Store {
 public:
  ~DirectoryStore() override { End(); }

  int32_t Begin() override {
    // Releases the directory of an earlier Begin(); if this one fails, the store stays closed.
    End();
    const char* runtime = trusty_host_runtime_dir();
    if (runtime[0] == '\0') return ERR_BAD_STATE;
    std::string path = std::string(runtime) + "/" + TRUSTY_STORAGE_DIR_NAME;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ERR_IO;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? ERR_NOT_ALLOWED : ERR_IO;
    struct stat st;
    // Checked on the open descriptor, because mkdir also accepts a directory that already existed
    // with another owner or mode.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      ::close(fd);
      return ERR_NOT_ALLOWED;
    }
    dir_fd_ = fd;
    // Temporaries still present were never renamed into place, so they hold no committed content.
    RemoveTemporaries();
    return 0;
  }

  void End() override {
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
  }

  int32_t Load(const std::string& host_name, Bytes* content) override {
    // O_NONBLOCK: a planted FIFO must not block the open; it is refused below.
    int fd = openat(dir_fd_, host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) return ERR_NOT_FOUND;
      return errno == ELOOP ? ERR_NOT_ALLOWED : ERR_IO;
    }
    struct stat st;
    int32_t result = 0;
    if (fstat(fd, &st) != 0) {
      result = ERR_IO;
    } else if (!S_ISREG(st.st_mode)) {
      result = ERR_NOT_ALLOWED;
    } else {
      // The size comes from fstat; a file that shrinks before it is read ends the loop early and
      // gives ERR_IO.
      content->assign(static_cast<size_t>(st.st_size), 0);
      size_t done = 0;
      while (done < content->size()) {
        ssize_t n = read(fd, content->data() + done, content->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (done != content->size()) result = ERR_IO;
    }
    ::close(fd);
    return result;
  }

  // Deleting a name that is already absent counts as done. A `crash_status` of 0 or above ends the
  // process once the first new content is synced but not yet renamed, so the old file survives and
  // the temporary waits for the next Begin().
  int32_t Commit(const Changes& changes, int crash_status) override {
    for (const auto& [name, change] : changes) {
      if (change.deleted) {
        if (unlinkat(dir_fd_, name.c_str(), 0) != 0 && errno != ENOENT) return ERR_IO;
        continue;
      }
      std::string temp = kTempPrefix + name;
      // A stale temporary of the same name would make the O_EXCL open fail.
      unlinkat(dir_fd_, temp.c_str(), 0);
      int fd = openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return ERR_IO;
      // Content is synced before the rename, so the final name never refers to data that has not
      // reached the disk.
      bool written = WriteAll(fd, change.content) && fsync(fd) == 0;
      ::close(fd);
      if (written && crash_status >= 0) _exit(crash_status);
      if (!written || renameat(dir_fd_, temp.c_str(), dir_fd_, name.c_str()) != 0) {
        unlinkat(dir_fd_, temp.c_str(), 0);
        return ERR_IO;
      }
    }
    // Makes the renames and deletions themselves durable; one sync covers the whole loop.
    return fsync(dir_fd_) == 0 ? 0 : ERR_IO;
  }

 private:
  void RemoveTemporaries() {
    // closedir() closes the descriptor it was given, so a duplicate keeps `dir_fd_` open.
    int fd = dup(dir_fd_);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return;
    }
    while (dirent* entry = readdir(dir)) {
      // Subtracting 1 leaves out the terminating NUL, so just the five prefix characters are
      // compared.
      if (strncmp(entry->d_name, kTempPrefix, sizeof(kTempPrefix) - 1) == 0) {
        unlinkat(dir_fd_, entry->d_name, 0);
      }
    }
    closedir(dir);
  }

  // -1 means no directory is open, which makes repeated End() calls harmless.
  int dir_fd_ = -1;
};

}  // namespace

std::unique_ptr<Store> NewDirectoryStore() { return std::make_unique<DirectoryStore>(); }

}  // namespace trusty_storage
