// Time, random and delay helpers of the trusted application.
#ifndef FINGERPRINT_TA_FP_PLATFORM_H_
#define FINGERPRINT_TA_FP_PLATFORM_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns the platform time (gettime, clock 0) in milliseconds, truncated.
// When gettime fails it logs "gettime failed!!!!!" (always) and returns the
// value left in the result slot, 0 when nothing was written, divided alike.
int64_t fp_get_time_ms(void);

// Fills `length` bytes at `buffer` with secure random bytes. Returns 0, or
// nonzero on failure (the buffer's content is then unspecified).
int fp_get_random(void* buffer, size_t length);

// Busy-waits until more than `ms` milliseconds of fp_get_time_ms have passed
// (compared on the low 32 bits, signed); returns at once when ms is negative.
void fp_delay_ms(int32_t ms);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_PLATFORM_H_
