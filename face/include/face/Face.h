// Face: the IFace service over the vendor face HAL module "face".
//
// Forwards every IFace request to the module's device, turns the module's
// results into request statuses (ErrorFilter), and turns the module's
// messages into calls on the client's IFaceClientCallback (notify). The
// device's address is the device id that clients see.
//
// Threads: IFace methods run on the one RPC pool thread; the module calls
// notify on threads of its own. The mutex guards the client callback and each
// whole message delivery; the operation-active flag is atomic because the
// methods write it without the mutex.
//
// Without a device (the module could not be opened) the object still serves:
// status requests answer SYS_EIO, 64-bit requests 0, and the device is never
// touched.
#ifndef FACE_FACE_H_
#define FACE_FACE_H_

#include <hardware/face.h>
#include <vendor/tovr/hardware/face/1.0/IFace.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

// The Android log tag of every line of the service.
inline constexpr char kLogTag[] = "vendor.tovr.hardware.face@1.0-service";

class Face : public IFace {
 public:
  // Returns the process's one Face, creating it (and opening the module) when
  // there is none. Not thread-safe: called from main before other threads
  // exist. The object is owned by the strong pointers that hold it; when the
  // last one lets go it is destroyed and a later call creates a new one.
  static Face* getInstance();

  // The module's notify function: delivers msg to the client callback while
  // an operation is active (see FaceNotify.cpp). Ignores a null msg; never
  // creates the instance.
  static void notify(const face_msg_t* msg);

  // Returns err when it is 0 or one of the negative errno values the client
  // knows; otherwise logs it and returns SYS_UNKNOWN.
  static RequestStatus ErrorFilter(int err);

  ~Face() override;

  Return<uint64_t> setNotify(const ::android::sp<IFaceClientCallback>& clientCallback) override;
  Return<uint64_t> preEnroll() override;
  Return<RequestStatus> enroll(const AuthToken& hat, uint32_t gid, uint32_t timeoutSec,
                               int32_t width, int32_t height) override;
  Return<RequestStatus> doEnrollProcess(int64_t arg1, int32_t arg2) override;
  Return<RequestStatus> postEnroll() override;
  Return<uint64_t> getAuthenticatorId() override;
  Return<RequestStatus> cancel() override;
  Return<RequestStatus> remove(uint32_t gid, uint32_t fid) override;
  Return<RequestStatus> setActiveGroup(uint32_t gid,
                                       const ::android::hardware::hidl_string& storePath) override;
  Return<RequestStatus> authenticate(uint64_t operationId, uint32_t gid, int32_t width,
                                     int32_t height) override;
  Return<RequestStatus> doAuthenticateProcess(int64_t arg1, int64_t arg2, int64_t arg3,
                                              int32_t arg4) override;

 private:
  Face();

  // Opens the module and registers notify. Returns the device, or null after
  // logging why (a device refused after opening is closed again).
  static face_device_t* openHal();

  // Closes device, logging a failure. Returns the close result.
  static int closeHal(face_device_t* device);

  // Maps one message to its callback; called with mutex_ held, callback set
  // and an operation active.
  void deliverLocked(const face_msg_t& msg);

  uint64_t deviceId() const;

  std::mutex mutex_;
  ::android::sp<IFaceClientCallback> clientCallback_;
  face_device_t* device_ = nullptr;
  std::atomic<bool> operationActive_{false};

  static std::atomic<Face*> sInstance;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor

#endif  // FACE_FACE_H_
