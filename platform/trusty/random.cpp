// Secure random bytes from the host kernel's random source.
#include <errno.h>
#include <sys/random.h>

#include "trusty/random.h"

extern "C" int trusty_random_bytes(void* buffer, size_t length) {
  if (buffer == nullptr && length != 0) return -1;
  unsigned char* next = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    ssize_t n = getrandom(next, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    next += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}
