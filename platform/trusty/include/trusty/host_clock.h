// The clock behind the Trusty gettime call, host stand-in.
//
// By default gettime reads the host's monotonic clock. Tests and the sensor
// simulator replace it with a virtual clock, so that busy waits end without
// waiting in real time.
#ifndef PLATFORM_TRUSTY_HOST_CLOCK_H_
#define PLATFORM_TRUSTY_HOST_CLOCK_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns the current time in nanoseconds, or a negative error.
typedef int64_t (*trusty_clock_fn)(void* context);

// Installs a clock (null restores the monotonic clock). The context is not owned.
void trusty_set_clock(trusty_clock_fn clock, void* context);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_HOST_CLOCK_H_
