// Types of the interface package vendor.tovr.hardware.face@1.0.
#ifndef VENDOR_TOVR_HARDWARE_FACE_V1_0_TYPES_H_
#define VENDOR_TOVR_HARDWARE_FACE_V1_0_TYPES_H_

#include <cstdint>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {

// Result of an IFace request: 0, a negative errno value the client knows, or
// SYS_UNKNOWN for anything else.
enum class RequestStatus : int32_t {
  SYS_UNKNOWN = 1,
  SYS_OK = 0,
  SYS_ENOENT = -2,
  SYS_EINTR = -4,
  SYS_EIO = -5,
  SYS_EAGAIN = -11,
  SYS_ENOMEM = -12,
  SYS_EACCES = -13,
  SYS_EFAULT = -14,
  SYS_EBUSY = -16,
  SYS_EINVAL = -22,
  SYS_ENOSPC = -28,
  SYS_ETIMEDOUT = -110,
};

// Size of the hardware authentication token handed through the interface.
constexpr uint32_t kAuthTokenSize = 69;

}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor

#endif  // VENDOR_TOVR_HARDWARE_FACE_V1_0_TYPES_H_
