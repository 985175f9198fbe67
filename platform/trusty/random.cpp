// Secure random bytes from the host kernel's random source, or from a source
// a test installed.
#include <errno.h>
#include <sys/random.h>

#include "trusty/host_random.h"
#include "trusty/random.h"

namespace {

trusty_random_fn g_source = nullptr;
void* g_source_context = nullptr;

}  // namespace

extern "C" void trusty_set_random_source(trusty_random_fn source, void* context) {
  g_source = source;
  g_source_context = context;
}

extern "C" int trusty_random_bytes(void* buffer, size_t length) {
  if (buffer == nullptr && length != 0) return -1;
  if (g_source != nullptr) return g_source(g_source_context, buffer, length);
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
