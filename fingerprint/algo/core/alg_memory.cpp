/*
 * Thin forwarding layer that adds no size check, zero fill or bookkeeping, so results are the host
 * hooks' own.
 */
#include "core/alg_memory.h"

#include "fp_hooks.h"

void* alg_malloc(size_t size) { return fp_malloc(size); }

void alg_free(void* pointer) { fp_free(pointer); }

void* alg_memcpy(void* destination, const void* source, size_t count) {
  return fp_memcpy(destination, source, count);
}

void* alg_memset(void* destination, int value, size_t count) {
  return fp_memset(destination, value, count);
}
