// Module messages to client callbacks. Codes the client interface does not
// know are folded; the messages that end an operation clear the
// operation-active flag before their callback, so that any later message of
// the same operation is dropped.
#include <vector>

#include "FaceLog.h"

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

namespace {

// Errors the client knows: 1 to 6 and the vendor's 1001 and 1002; any other
// becomes the vendor's generic 1000.
int32_t FoldError(int32_t error) {
  const bool known = (error >= 1 && error <= 6) || error == 1001 || error == 1002;
  return known ? error : 1000;
}

// Help codes the client knows: 0 to 17; any other becomes 0.
int32_t FoldHelp(int32_t code) { return (code >= 0 && code <= 17) ? code : 0; }

// The token of an authenticated message: empty for a rejection (fid 0).
hidl_vec<uint8_t> TokenOf(const face_msg_t& msg) {
  if (msg.data.authenticated.fid == 0) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(&msg.data.authenticated.hat);
  return std::vector<uint8_t>(bytes, bytes + sizeof(hw_auth_token_t));
}

void LogIfFailed(const Return<void>& result, const char* line) {
  if (!result.isOk()) FACE_LOGE("%s", line);
}

}  // namespace

void Face::notify(const face_msg_t* msg) {
  if (msg == nullptr) return;
  Face* face = sInstance.load();
  if (face == nullptr) {
    FACE_LOGE("Receiving callbacks before the client callback is registered.");
    return;
  }
  std::lock_guard<std::mutex> lock(face->mutex_);
  if (face->clientCallback_ == nullptr) {
    FACE_LOGE("Receiving callbacks before the client callback is registered.");
    return;
  }
  if (!face->operationActive_) return;
  face->deliverLocked(*msg);
}

void Face::deliverLocked(const face_msg_t& msg) {
  const uint64_t id = deviceId();
  IFaceClientCallback& callback = *clientCallback_;
  switch (msg.type) {
    case FACE_MSG_ERROR:
      FACE_LOGD("onError(%d)", msg.data.error.error);
      operationActive_ = false;
      LogIfFailed(callback.onError(id, FoldError(msg.data.error.error)),
                  "failed to invoke faceId onError callback");
      break;
    case FACE_MSG_ACQUIRED:
      FACE_LOGD("onHelp(%d)", msg.data.acquired.code);
      LogIfFailed(callback.onHelp(id, FoldHelp(msg.data.acquired.code)),
                  "failed to invoke faceId onHelp callback");
      break;
    case FACE_MSG_ENROLL_RESULT:
      FACE_LOGD("onEnrollResult(fid=%d, gid=%d)", static_cast<int>(msg.data.enroll.fid),
                static_cast<int>(msg.data.enroll.gid));
      operationActive_ = false;
      LogIfFailed(callback.onEnrollResult(id, msg.data.enroll.fid, msg.data.enroll.gid),
                  "failed to invoke facdId onEnrollResult callback");
      break;
    case FACE_MSG_REMOVED:
      FACE_LOGD("onRemove(fid=%d, gid=%d)", static_cast<int>(msg.data.removed.fid),
                static_cast<int>(msg.data.removed.gid));
      operationActive_ = false;
      LogIfFailed(callback.onRemoved(id, msg.data.removed.fid, msg.data.removed.gid),
                  "failed to invoke facdId onRemoved callback");
      break;
    case FACE_MSG_AUTHENTICATED:
      FACE_LOGD("onAuthenticated(fid=%d, gid=%d)", static_cast<int>(msg.data.authenticated.fid),
                static_cast<int>(msg.data.authenticated.gid));
      operationActive_ = false;
      LogIfFailed(callback.onAuthenticated(id, msg.data.authenticated.fid,
                                           msg.data.authenticated.gid, TokenOf(msg)),
                  "failed to invoke faceId onAuthenticated callback");
      break;
    case FACE_MSG_ENROLL_PROCESSED:
      FACE_LOGD("onEnrollProcessed(addr=%lld, progress=%d)",
                static_cast<long long>(msg.data.enroll_processed.addr),
                msg.data.enroll_processed.progress);
      LogIfFailed(callback.onEnrollProcessed(id, msg.data.enroll_processed.addr,
                                             msg.data.enroll_processed.progress),
                  "failed to invoke faceId onEnrollProcessed callback");
      break;
    case FACE_MSG_AUTH_PROCESSED:
      FACE_LOGD("onAuthProcessed(main=%lld, sub=%lld)",
                static_cast<long long>(msg.data.auth_processed.main),
                static_cast<long long>(msg.data.auth_processed.sub));
      LogIfFailed(callback.onAuthProcessed(id, msg.data.auth_processed.main,
                                           msg.data.auth_processed.sub),
                  "failed to invoke faceId onAuthProcessed callback");
      break;
    default:
      FACE_LOGE("invalid msg type: %d", msg.type);
      break;
  }
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
