// The trusted application's memory hooks over the C library, for the
// stand-alone fuzzing binaries.
#include <cstdlib>
#include <cstring>

#include "fp_hooks.h"

extern "C" {

void* fp_malloc(size_t size) { return std::malloc(size); }
void fp_free(void* pointer) { std::free(pointer); }
void* fp_memcpy(void* destination, const void* source, size_t count) {
  return std::memcpy(destination, source, count);
}
void* fp_memset(void* destination, int value, size_t count) { return std::memset(destination, value, count); }
int fp_memcmp(const void* a, const void* b, size_t count) { return std::memcmp(a, b, count); }

}  // extern "C"
