// IFace of vendor.tovr.hardware.face@1.0: the face authentication service.
//
// A service implements IFace and registers itself with registerAsService; a
// client obtains it with getService, whose proxy runs every call on the
// service's RPC pool thread (see hidl/HidlTransportSupport.h).
#ifndef VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACE_H_
#define VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACE_H_

#include <hidl/HidlSupport.h>
#include <hidl/IBase.h>
#include <vendor/tovr/hardware/face/1.0/IFaceClientCallback.h>
#include <vendor/tovr/hardware/face/1.0/types.h>

#include <cstdint>
#include <string>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {

class IFace : virtual public ::android::hidl::base::V1_0::IBase {
 public:
  static constexpr char descriptor[] = "vendor.tovr.hardware.face@1.0::IFace";

  template <typename T>
  using Return = ::android::hardware::Return<T>;
  using AuthToken = ::android::hardware::hidl_array<uint8_t, kAuthTokenSize>;

  virtual Return<uint64_t> setNotify(
      const ::android::sp<IFaceClientCallback>& clientCallback) = 0;
  virtual Return<uint64_t> preEnroll() = 0;
  virtual Return<RequestStatus> enroll(const AuthToken& hat, uint32_t gid, uint32_t timeoutSec,
                                       int32_t width, int32_t height) = 0;
  // The two arguments go to the face module unchanged; their meaning is its own.
  virtual Return<RequestStatus> doEnrollProcess(int64_t arg1, int32_t arg2) = 0;
  virtual Return<RequestStatus> postEnroll() = 0;
  virtual Return<uint64_t> getAuthenticatorId() = 0;
  virtual Return<RequestStatus> cancel() = 0;
  virtual Return<RequestStatus> remove(uint32_t gid, uint32_t fid) = 0;
  virtual Return<RequestStatus> setActiveGroup(uint32_t gid,
                                               const ::android::hardware::hidl_string& storePath) = 0;
  virtual Return<RequestStatus> authenticate(uint64_t operationId, uint32_t gid, int32_t width,
                                             int32_t height) = 0;
  // The four arguments go to the face module unchanged; their meaning is its own.
  virtual Return<RequestStatus> doAuthenticateProcess(int64_t arg1, int64_t arg2, int64_t arg3,
                                                      int32_t arg4) = 0;

  // Registers this object as the IFace instance serviceName, replacing an
  // earlier one; the registry keeps a strong reference. Returns OK, or
  // UNKNOWN_ERROR for an empty name.
  ::android::status_t registerAsService(const std::string& serviceName = "default");

  // Returns a proxy of the IFace instance serviceName, waiting a few seconds
  // for it to be registered; an empty sp when it is not. The caller owns its
  // reference to the proxy.
  static ::android::sp<IFace> getService(const std::string& serviceName = "default");
};

}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor

#endif  // VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACE_H_
