// The source behind trusty_random_bytes, host stand-in.
//
// By default the bytes come from the host kernel's random source. Tests
// install their own to make random values known or to make the source fail.
#ifndef PLATFORM_TRUSTY_HOST_RANDOM_H_
#define PLATFORM_TRUSTY_HOST_RANDOM_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills `length` bytes at `buffer`; returns 0, or nonzero on failure.
typedef int (*trusty_random_fn)(void* context, void* buffer, size_t length);

// Installs a source (null restores the kernel's). The context is not owned.
void trusty_set_random_source(trusty_random_fn source, void* context);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_HOST_RANDOM_H_
