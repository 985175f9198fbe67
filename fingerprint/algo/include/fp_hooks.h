// Memory hooks: the library's whole contract with its host.
//
// The only calls the fingerprint algorithm library makes out of itself: its
// alg_* wrappers forward to these unchanged. The program that links the
// library defines them (the trusted application, whose definitions the
// fuzzers also compile; the tests' counting allocator), each with the C
// library's semantics for the same role.
#ifndef FINGERPRINT_ALGO_FP_HOOKS_H_
#define FINGERPRINT_ALGO_FP_HOOKS_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns size uninitialised bytes owned by the caller (release with fp_free),
// or null when the heap is exhausted.
void* fp_malloc(size_t size);

// Releases a block from fp_malloc; null is allowed and does nothing.
void fp_free(void* pointer);

// Copies count bytes (the ranges must not overlap); returns destination.
void* fp_memcpy(void* destination, const void* source, size_t count);

// Fills count bytes with the low byte of value; returns destination.
void* fp_memset(void* destination, int value, size_t count);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_ALGO_FP_HOOKS_H_
