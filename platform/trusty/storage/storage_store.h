// Where the storage stand-in keeps committed files: a private host directory
// or, for tests, memory. Sessions, transactions and faults are the client's
// (storage_client.cpp); a store only loads and durably replaces content.
#ifndef PLATFORM_TRUSTY_STORAGE_STORE_H_
#define PLATFORM_TRUSTY_STORAGE_STORE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trusty_storage {

using Bytes = std::vector<uint8_t>;

// A file's pending change in a transaction: new content, or its deletion.
struct Change {
  bool deleted = false;
  Bytes content;
};

// Pending changes by escaped host name (EscapeName).
using Changes = std::map<std::string, Change>;

// Host name of a storage name (see trusty/storage_host.h), or "" for a name
// that is empty or whose escaped form is longer than the store allows.
std::string EscapeName(const char* name);

class Store {
 public:
  virtual ~Store() = default;
  // Called when the first session opens: checks the place and removes what
  // an interrupted commit left. Returns 0 or a negative error.
  virtual int32_t Begin() = 0;
  // Called when the last session has closed.
  virtual void End() = 0;
  // Copies the committed content of `host_name`. Returns 0, ERR_NOT_FOUND,
  // ERR_NOT_ALLOWED (not a regular file) or ERR_IO.
  virtual int32_t Load(const std::string& host_name, Bytes* content) = 0;
  // Makes every change durable, each file atomically. When crash_status is
  // not negative the process ends with it once the first new content is
  // written but has not yet replaced its file. Returns 0 or ERR_IO.
  virtual int32_t Commit(const Changes& changes, int crash_status) = 0;
};

std::unique_ptr<Store> NewDirectoryStore();
std::unique_ptr<Store> NewMemoryStore();

}  // namespace trusty_storage

#endif  // PLATFORM_TRUSTY_STORAGE_STORE_H_
