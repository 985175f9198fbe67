// Memory hooks of the algorithm library.
//
// All heap memory of the library comes from alg_malloc and goes back through
// alg_free; bulk copies and fills go through alg_memcpy and alg_memset. Each
// is a direct forward, same arguments and result, to the host's fp_* hook of
// the same role (include/fp_hooks.h), so the host decides where the library's
// memory lives.
#ifndef FINGERPRINT_ALGO_CORE_ALG_MEMORY_H_
#define FINGERPRINT_ALGO_CORE_ALG_MEMORY_H_

#include <stddef.h>

// size uninitialised bytes owned by the caller, or null when the heap is
// exhausted. Release with alg_free.
void* alg_malloc(size_t size);

// Releases a block from alg_malloc; null does nothing.
void alg_free(void* pointer);

// Copies count bytes between non-overlapping regions; returns destination.
void* alg_memcpy(void* destination, const void* source, size_t count);

// Fills count bytes with the low byte of value; returns destination.
void* alg_memset(void* destination, int value, size_t count);

#endif  // FINGERPRINT_ALGO_CORE_ALG_MEMORY_H_
