// Trusty time system call.
#ifndef PLATFORM_TRUSTY_TIME_H_
#define PLATFORM_TRUSTY_TIME_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the time of `clock_id` in nanoseconds to *time_ns and returns 0; on
// failure returns a negative error and leaves *time_ns unchanged. On the host
// every clock id reads the clock installed with trusty_set_clock
// (trusty/host_clock.h), by default the monotonic clock; `flags` is unused.
int32_t gettime(uint32_t clock_id, uint32_t flags, int64_t* time_ns);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_TIME_H_
