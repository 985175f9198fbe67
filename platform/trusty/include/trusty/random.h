// Secure random bytes of the platform's random-number client.
#ifndef PLATFORM_TRUSTY_RANDOM_H_
#define PLATFORM_TRUSTY_RANDOM_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fills `length` bytes at `buffer`. Returns 0, or nonzero when the bytes could
// not be produced (the buffer's content is then unspecified). On the host the
// bytes come from the kernel's random source.
int trusty_random_bytes(void* buffer, size_t length);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_RANDOM_H_
