// Memory hooks: direct forwards to the C library.
#include <stdlib.h>
#include <string.h>

#include "fp_hooks.h"

// Forwards four memory calls unchanged to the C library, so its rules hold: fp_malloc may return
// null, and fp_memcpy needs buffers that don't overlap.
extern "C" void* fp_malloc(size_t size) { return malloc(size); }

extern "C" void fp_free(void* pointer) { free(pointer); }

extern "C" void* fp_memcpy(void* destination, const void* source, size_t count) {
  return memcpy(destination, source, count);
}

extern "C" void* fp_memset(void* destination, int value, size_t count) {
  return memset(destination, value, count);
}
