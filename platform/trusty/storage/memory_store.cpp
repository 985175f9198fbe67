// In-memory store for tests that need no host files.
#include "storage_store.h"
#include "trusty/errors.h"

namespace trusty_storage {

namespace {

class MemoryStore : public Store {
 public:
  int32_t Begin() override { return 0; }
  void End() override {}

  int32_t Load(const std::string& host_name, Bytes* content) override {
    auto it = files_.find(host_name);
    if (it == files_.end()) return ERR_NOT_FOUND;
    *content = it->second;
    return 0;
  }

  int32_t Commit(const Changes& changes, int /*crash_status: memory does not survive a crash*/) override {
    for (const auto& [name, change] : changes) {
      if (change.deleted) {
        files_.erase(name);
      } else {
        files_[name] = change.content;
      }
    }
    return 0;
  }

 private:
  std::map<std::string, Bytes> files_;
};

}  // namespace

std::unique_ptr<Store> NewMemoryStore() { return std::make_unique<MemoryStore>(); }

}  // namespace trusty_storage
