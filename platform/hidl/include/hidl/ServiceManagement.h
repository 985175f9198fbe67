// In-process service registry, host stand-in for the HIDL service manager.
//
// Services are kept under (interface descriptor, instance name) with a strong
// reference, for the life of the process (or until hidl_testing clears them).
// Each interface's registerAsService/getService call these.
#ifndef PLATFORM_HIDL_HIDL_SERVICEMANAGEMENT_H_
#define PLATFORM_HIDL_HIDL_SERVICEMANAGEMENT_H_

#include <hidl/IBase.h>
#include <hidl/Status.h>

#include <chrono>
#include <string>

namespace android {
namespace hardware {
namespace details {

// Registers service under (descriptor, instance), replacing an earlier one.
// Returns OK, or UNKNOWN_ERROR for a null service or an empty name (nothing is
// registered then).
status_t registerService(const std::string& descriptor, const std::string& instance,
                         const sp<hidl::base::V1_0::IBase>& service);

// Returns the service under (descriptor, instance), waiting up to wait for it
// to be registered; an empty sp when it was not. The caller shares ownership.
sp<hidl::base::V1_0::IBase> getService(const std::string& descriptor, const std::string& instance,
                                       std::chrono::milliseconds wait);

}  // namespace details
}  // namespace hardware
}  // namespace android

#endif  // PLATFORM_HIDL_HIDL_SERVICEMANAGEMENT_H_
