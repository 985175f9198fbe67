// Kernel notifications: ioctl requests 1, 2, 3 and 7 on handle 7.
#include "fp_hooks.h"
#include "fp_notify.h"
#include "trusty/fp_device.h"

namespace {

// Sends each notification as one ioctl on the device handle, passing the address of a local value
// or of a temporary list, and ignores the ioctl's result.
constexpr uint16_t kDriverTestValue = 14;

}  // namespace

extern "C" void fp_notify_match(uint32_t featureId) {
  trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_MATCH, &featureId);
}

extern "C" uint32_t fp_notify_read_val(void) {
  // Stays 0 when the ioctl writes nothing.
  uint32_t readVal = 0;
  trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_READ_VAL, &readVal);
  return readVal;
}

extern "C" void fp_notify_finger_list(uint32_t count, const uint32_t* featureIds) {
  // One extra word holds the count: three IDs take 16 bytes, the 3 first.
  uint32_t* list = static_cast<uint32_t*>(fp_malloc(sizeof(uint32_t) * (count + 1)));
  if (list == nullptr) return;
  list[0] = count;
  if (count != 0) fp_memcpy(list + 1, featureIds, sizeof(uint32_t) * count);
  trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_FINGER_LIST, list);
  fp_free(list);
}

extern "C" void fp_notify_driver_test(void) {
  uint16_t value = kDriverTestValue;
  trusty_fp_ioctl(TRUSTY_FP_DEVICE_HANDLE, TRUSTY_FP_IOCTL_DRIVER_TEST, &value);
}
