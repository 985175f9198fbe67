// Client side of IFace: registration, lookup and the proxy that carries each
// call to the service's RPC pool thread.
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>
#include <vendor/tovr/hardware/face/1.0/IFace.h>

#include <chrono>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::details::callOnRpcThread;

// Converts to the 5000 milliseconds that the registry lookup accepts.
constexpr std::chrono::seconds kLookupWait{5};

// Holds a strong reference to the service and forwards each method to it. The lambdas capture
// arguments by reference, which works because callOnRpcThread returns only after the call has
// finished; making it asynchronous would leave them dangling. A failed Return comes back with its
// status intact.
class FaceProxy : public IFace {
 public:
  explicit FaceProxy(sp<IFace> service) : service_(std::move(service)) {}

  Return<uint64_t> setNotify(const sp<IFaceClientCallback>& clientCallback) override {
    // The client's own callback pointer is handed over, with no proxy around it, so the service's
    // reports do not pass through this pool.
    return callOnRpcThread([&] { return service_->setNotify(clientCallback); });
  }
  Return<uint64_t> preEnroll() override {
    return callOnRpcThread([&] { return service_->preEnroll(); });
  }
  Return<RequestStatus> enroll(const AuthToken& hat, uint32_t gid, uint32_t timeoutSec,
                               int32_t width, int32_t height) override {
    return callOnRpcThread([&] { return service_->enroll(hat, gid, timeoutSec, width, height); });
  }
  Return<RequestStatus> doEnrollProcess(int64_t arg1, int32_t arg2) override {
    return callOnRpcThread([&] { return service_->doEnrollProcess(arg1, arg2); });
  }
  Return<RequestStatus> postEnroll() override {
    return callOnRpcThread([&] { return service_->postEnroll(); });
  }
  Return<uint64_t> getAuthenticatorId() override {
    return callOnRpcThread([&] { return service_->getAuthenticatorId(); });
  }
  Return<RequestStatus> cancel() override {
    // Queued like any other call: with a single pool thread, it waits until the call being served
    // returns.
    return callOnRpcThread([&] { return service_->cancel(); });
  }
  Return<RequestStatus> remove(uint32_t gid, uint32_t fid) override {
    return callOnRpcThread([&] { return service_->remove(gid, fid); });
  }
  Return<RequestStatus> setActiveGroup(uint32_t gid, const hidl_string& storePath) override {
    return callOnRpcThread([&] { return service_->setActiveGroup(gid, storePath); });
  }
  Return<RequestStatus> authenticate(uint64_t operationId, uint32_t gid, int32_t width,
                                     int32_t height) override {
    return callOnRpcThread([&] { return service_->authenticate(operationId, gid, width, height); });
  }
  Return<RequestStatus> doAuthenticateProcess(int64_t arg1, int64_t arg2, int64_t arg3,
                                              int32_t arg4) override {
    return callOnRpcThread(
        [&] { return service_->doAuthenticateProcess(arg1, arg2, arg3, arg4); });
  }

 private:
  // Keeps the service alive even after the registry replaces or drops it; this proxy then still
  // talks to the old object.
  sp<IFace> service_;
};

}  // namespace

::android::status_t IFace::registerAsService(const std::string& serviceName) {
  // The temporary sp takes a reference, so the object must be on the heap. If the name is empty
  // and no other sp holds the object, dropping that temporary deletes it.
  return ::android::hardware::details::registerService(descriptor, serviceName, sp<IFace>(this));
}

// Each successful lookup makes a new proxy, so two results for one name differ as pointers but
// share the service.
sp<IFace> IFace::getService(const std::string& serviceName) {
  const sp<::android::hidl::base::V1_0::IBase> found =
      ::android::hardware::details::getService(descriptor, serviceName, kLookupWait);
  // Only IFace objects are registered under IFace's descriptor.
  IFace* service = dynamic_cast<IFace*>(found.get());
  // The raw pointer stays valid here because found still holds its reference until the proxy has
  // taken one. A lookup that timed out gives a null pointer through the cast, and so an empty sp.
  return service ? sp<IFace>(new FaceProxy(service)) : sp<IFace>();
}

}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
