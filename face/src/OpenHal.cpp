// Opening and closing the face HAL module's device.
#include "FaceLog.h"

namespace vendor {
namespace tovr {
namespace hardware {
namespace face {
namespace V1_0 {
namespace implementation {

// Every failing branch of the chain logs its own cause and leaves device null, so the single null
// check after it ends them all. Past that check the device is open, and each refusal must close it
// before returning null.
face_device_t* Face::openHal() {
  FACE_LOGD("Opening facdId hal library...");
  FACE_LOGD("faceId open hal the varient_key is: %s", FACE_HARDWARE_MODULE_ID);

  const hw_module_t* module = nullptr;
  hw_device_t* device = nullptr;
  const int err = hw_get_module(FACE_HARDWARE_MODULE_ID, &module);
  if (err != 0) {
    FACE_LOGE("Can't open faceId HW Module, error: %d", err);
  } else if (module == nullptr) {
    FACE_LOGE("No such a faceId module:%s.", FACE_HARDWARE_MODULE_ID);
  } else if (module->methods == nullptr || module->methods->open == nullptr) {
    FACE_LOGE("No valid open method");
  } else if (const int open_err = module->methods->open(module, nullptr, &device); open_err != 0) {
    FACE_LOGE("Can't open faceId methods, error: %d", open_err);
    device = nullptr;  // a failed open hands back nothing we may use
  } else {
    FACE_LOGD("faceId HAL successfully initialized,cur sensor = %s", FACE_HARDWARE_MODULE_ID);
  }
  if (device == nullptr) {
    FACE_LOGE("faceId HAL can't initialized");
    return nullptr;
  }

  // Checked before set_notify is read, because that function pointer lies beyond the common header
  // and its place depends on the interface version.
  if (device->version != FACE_DEVICE_API_VERSION_1_0) {
    FACE_LOGE("Wrong faceId version. Expected %d, got %d", FACE_DEVICE_API_VERSION_1_0,
              static_cast<int>(device->version));
    closeHal(reinterpret_cast<face_device_t*>(device));
    return nullptr;
  }
  auto* face_device = reinterpret_cast<face_device_t*>(device);
  // Registration comes last, so a refused device never learns of notify. A message sent from here
  // on finds the instance, which the constructor has already stored, but is refused until a client
  // callback is set.
  if (const int notify_err = face_device->set_notify(face_device, Face::notify); notify_err != 0) {
    FACE_LOGE("Can't register faceId module callback, error: %d", notify_err);
    closeHal(face_device);
    return nullptr;
  }
  return face_device;
}

int Face::closeHal(face_device_t* device) {
  // Must not run with mutex_ held: closing joins the module's threads, and one of them may be
  // waiting for that mutex inside notify.
  const int err = device->common.close(&device->common);
  if (err != 0) FACE_LOGE("Can't close face module, error: %d", err);
  return err;
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace face
}  // namespace hardware
}  // namespace tovr
}  // namespace vendor
