// IFaceClientCallback of vendor.tovr.hardware.face@1.0: what the face service
// reports to its client. Every method takes the device id first.
//
// Each call returns the transport status of the delivery; a client stand-in
// in a test makes its transport fail by returning a failed Status, e.g.
// Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED).
#ifndef VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACECLIENTCALLBACK_H_
#define VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACECLIENTCALLBACK_H_

#include <hidl/HidlSupport.h>
#include <hidl/IBase.h>
#include <vendor/tovr/hardware/face/1.0/types.h>

#include <cstdint>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {

class IFaceClientCallback : virtual public ::android::hidl::base::V1_0::IBase {
 public:
  static constexpr char descriptor[] = "vendor.tovr.hardware.face@1.0::IFaceClientCallback";

  virtual ::android::hardware::Return<void> onEnrollResult(uint64_t deviceId, uint32_t faceId,
                                                           uint32_t groupId) = 0;
  virtual ::android::hardware::Return<void> onHelp(uint64_t deviceId, int32_t helpCode) = 0;
  virtual ::android::hardware::Return<void> onAuthenticated(
      uint64_t deviceId, uint32_t faceId, uint32_t groupId,
      const ::android::hardware::hidl_vec<uint8_t>& token) = 0;
  virtual ::android::hardware::Return<void> onError(uint64_t deviceId, int32_t error) = 0;
  virtual ::android::hardware::Return<void> onRemoved(uint64_t deviceId, uint32_t faceId,
                                                      uint32_t groupId) = 0;
  virtual ::android::hardware::Return<void> onEnrollProcessed(uint64_t deviceId, int64_t addr,
                                                              int32_t progress) = 0;
  virtual ::android::hardware::Return<void> onAuthProcessed(uint64_t deviceId, int64_t main,
                                                            int64_t sub) = 0;
};

}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor

#endif  // VENDOR_TOVR_HARDWARE_FACE_V1_0_IFACECLIENTCALLBACK_H_
