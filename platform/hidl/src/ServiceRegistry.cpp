// The process-wide service registry behind registerAsService/getService.
#include <hidl/HidlTesting.h>
#include <hidl/ServiceManagement.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace android {
namespace hardware {
namespace details {
namespace {

using hidl::base::V1_0::IBase;
using Key = std::pair<std::string, std::string>;

// The mutex guards services, and registered is signalled after an insertion so that lookups
// blocked in getService check the map again.
struct Registry {
  std::mutex mutex;
  std::condition_variable registered;
  std::map<Key, sp<IBase>> services;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: pool threads may outlive main
  return *registry;
}

}  // namespace

status_t registerService(const std::string& descriptor, const std::string& instance,
                         const sp<IBase>& service) {
  if (!service || instance.empty()) return UNKNOWN_ERROR;
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Registering the same pair again replaces the earlier entry, so a later lookup gets the newer
    // service.
    registry.services[{descriptor, instance}] = service;
  }
  registry.registered.notify_all();
  return OK;
}

sp<IBase> getService(const std::string& descriptor, const std::string& instance,
                     std::chrono::milliseconds wait) {
  Registry& registry = TheRegistry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  const Key key{descriptor, instance};
  // The wait gives up the mutex while blocked, which lets registerService insert. The predicate is
  // tested before blocking and after each wake-up, so an existing entry returns at once, a
  // notification for another key does not end the wait, and a wait of 0 is a plain check.
  registry.registered.wait_for(lock, wait, [&] { return registry.services.count(key) != 0; });
  const auto found = registry.services.find(key);
  // A timeout gives a null pointer. The strong pointer is copied while the lock is still held, so
  // the caller has its own reference even if the entry is dropped afterwards.
  return found == registry.services.end() ? sp<IBase>() : found->second;
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace hidl_testing {

std::vector<std::string> RegisteredInstances() {
  auto& registry = android::hardware::details::TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<std::string> names;
  // The map keeps its keys sorted, so names come out by descriptor and then instance, not in order
  // of registration.
  for (const auto& [key, service] : registry.services) names.push_back(key.first + "/" + key.second);
  return names;
}

void ClearServices() {
  auto& registry = android::hardware::details::TheRegistry();
  std::map<android::hardware::details::Key, android::sp<android::hidl::base::V1_0::IBase>> dropped;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    dropped.swap(registry.services);
  }
  // The services are released here, outside the lock: a destructor may log or
  // look services up.
}

}  // namespace hidl_testing
