// Notification log of the kernel fingerprint device stand-in, for tests.
//
// Every ioctl on handle 7 with request 1, 2, 3 or 7 appends one record holding
// a copy of its payload:
//   1  the recognised finger's featureID (u32)                 4 bytes
//   2  the u32 the application passes (set to 0; left as is)  4 bytes
//   3  count n (u32), then n featureIDs (u32)                  4 + 4n bytes
//   7  the u16 value (14 after a driver test)                  2 bytes
// Request 3 records at most TRUSTY_FP_MAX_LISTED_IDS featureIDs; its count
// word is kept as sent. The log is guarded by a lock.
#ifndef PLATFORM_TRUSTY_FP_DEVICE_LOG_H_
#define PLATFORM_TRUSTY_FP_DEVICE_LOG_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRUSTY_FP_MAX_LISTED_IDS 5
#define TRUSTY_FP_MAX_PAYLOAD (4 + 4 * TRUSTY_FP_MAX_LISTED_IDS)

struct trusty_fp_notification {
  uint32_t request;
  uint32_t length;  // bytes of payload used
  uint8_t payload[TRUSTY_FP_MAX_PAYLOAD];
};

// Returns the number of records since the last clear.
size_t trusty_fp_log_count(void);

// Copies record `index` (0 = oldest) to *out and returns 0; returns -1 and
// leaves *out unchanged when there is no such record.
int trusty_fp_log_get(size_t index, struct trusty_fp_notification* out);

// Drops every record.
void trusty_fp_log_clear(void);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_FP_DEVICE_LOG_H_
