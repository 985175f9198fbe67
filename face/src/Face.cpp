// Face: construction, destruction and the IFace requests.
#include <face/Face.h>
#include <unistd.h>

#include "FaceLog.h"

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;

namespace {

// The answer of every status request when the module could not be opened.
constexpr RequestStatus kNoDeviceStatus = RequestStatus::SYS_EIO;
// Store paths must fit the platform's path limit with their terminator.
constexpr size_t kMaxStorePathLength = 4096;

}  // namespace

std::atomic<Face*> Face::sInstance{nullptr};

Face* Face::getInstance() {
  Face* instance = sInstance.load();
  return instance ? instance : new Face();
}

Face::Face() {
  // Published before the module is opened, so notify finds the instance from
  // the first message on.
  sInstance.store(this);
  device_ = openHal();
  if (device_ == nullptr) FACE_LOGE("Can't open HAL module");
}

Face::~Face() {
  // Later messages find no instance; messages already waiting for the mutex
  // are delivered before closing returns, since the module joins its threads.
  Face* self = this;
  sInstance.compare_exchange_strong(self, nullptr);
  if (device_ != nullptr) {
    if (closeHal(device_) == 0) device_ = nullptr;
  } else {
    FACE_LOGE("No valid device");
  }
}

uint64_t Face::deviceId() const { return reinterpret_cast<uintptr_t>(device_); }

Return<uint64_t> Face::setNotify(const sp<IFaceClientCallback>& clientCallback) {
  std::lock_guard<std::mutex> lock(mutex_);
  clientCallback_ = clientCallback;
  return deviceId();
}

Return<uint64_t> Face::preEnroll() {
  if (device_ == nullptr) return uint64_t{0};
  return device_->pre_enroll(device_);
}

Return<RequestStatus> Face::enroll(const AuthToken& hat, uint32_t gid, uint32_t timeoutSec,
                                   int32_t width, int32_t height) {
  FACE_LOGD("enroll(gid=%d, timeoutSec=%d, width=%d, height=%d)\n", static_cast<int>(gid),
            static_cast<int>(timeoutSec), width, height);
  // Active even without a device, so that the process requests of this
  // operation answer the no-device error too.
  operationActive_ = true;
  if (device_ == nullptr) return kNoDeviceStatus;
  const auto* token = reinterpret_cast<const hw_auth_token_t*>(hat.data());
  return ErrorFilter(device_->enroll(device_, token, gid, timeoutSec, width, height));
}

Return<RequestStatus> Face::doEnrollProcess(int64_t arg1, int32_t arg2) {
  if (!operationActive_) return RequestStatus::SYS_OK;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->do_enroll_process(device_, arg1, arg2));
}

Return<RequestStatus> Face::postEnroll() {
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->post_enroll(device_));
}

Return<uint64_t> Face::getAuthenticatorId() {
  if (device_ == nullptr) return uint64_t{0};
  return device_->get_authenticator_id(device_);
}

Return<RequestStatus> Face::cancel() {
  FACE_LOGD("cancel\n");
  operationActive_ = false;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->cancel(device_));
}

Return<RequestStatus> Face::remove(uint32_t gid, uint32_t fid) {
  FACE_LOGD("remove(gid=%d, fid=%d)\n", static_cast<int>(gid), static_cast<int>(fid));
  operationActive_ = true;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->remove(device_, gid, fid));
}

Return<RequestStatus> Face::setActiveGroup(uint32_t gid, const hidl_string& storePath) {
  const size_t length = storePath.size();
  if (length == 0 || length >= kMaxStorePathLength) {
    FACE_LOGE("Bad path length: %zd", static_cast<ssize_t>(length));
    return RequestStatus::SYS_EINVAL;
  }
  if (access(storePath.c_str(), W_OK) != 0) return RequestStatus::SYS_EINVAL;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->set_active_group(device_, gid, storePath.c_str()));
}

Return<RequestStatus> Face::authenticate(uint64_t operationId, uint32_t gid, int32_t width,
                                         int32_t height) {
  FACE_LOGD("authenticate(operationId=%lld, gid=%d, width=%d, height=%d)\n",
            static_cast<long long>(operationId), static_cast<int>(gid), width, height);
  operationActive_ = true;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->authenticate(device_, operationId, gid, width, height));
}

Return<RequestStatus> Face::doAuthenticateProcess(int64_t arg1, int64_t arg2, int64_t arg3,
                                                  int32_t arg4) {
  if (!operationActive_) return RequestStatus::SYS_OK;
  if (device_ == nullptr) return kNoDeviceStatus;
  return ErrorFilter(device_->do_authenticate_process(device_, arg1, arg2, arg3, arg4));
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
