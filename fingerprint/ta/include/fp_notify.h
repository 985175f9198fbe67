// Notifications to the normal world through the kernel fingerprint device.
//
// Each is one ioctl on handle 7; the kernel's result is not looked at.
#ifndef FINGERPRINT_TA_FP_NOTIFY_H_
#define FINGERPRINT_TA_FP_NOTIFY_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Request 1: the recognised finger's featureID.
void fp_notify_match(uint32_t featureId);

// Request 2: a u32 set to 0 that the kernel may overwrite; returns it
// (logged by the caller as readVal).
uint32_t fp_notify_read_val(void);

// Request 3: count, then the featureIDs of the registered records in record
// order. `count` is at most 5; the array is built through fp_malloc and
// released before returning (nothing is sent when that allocation fails).
void fp_notify_finger_list(uint32_t count, const uint32_t* featureIds);

// Request 7: a u16 holding 14, after a driver test found chip 0x88.
void fp_notify_driver_test(void);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_NOTIFY_H_
