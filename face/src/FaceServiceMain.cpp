#include <face/Face.h>
#include <face/FaceServiceMain.h>
#include <hidl/HidlTransportSupport.h>

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

int FaceServiceMain() {
  const ::android::sp<IFace> service = Face::getInstance();
  // One pool thread, and that is this one: IFace calls never overlap.
  ::android::hardware::configureRpcThreadpool(1, true);
  service->registerAsService("default");
  ::android::hardware::joinRpcThreadpool();
  return 1;  // the pool is not meant to end
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
