// Host side of the keymaster stand-in: where the auth-token key lives and
// the faults tests inject.
//
// The key is TRUSTY_KEYMASTER_KEY_BYTES bytes in the file
// "<runtime-dir>/keymaster_auth_token_key". When the file is missing, the
// first key request creates it with mode 0600 from trusty_random_bytes: it
// is written to a temporary file, synced and linked into place, so a crash
// or a concurrent start never leaves a partial key and an existing key is
// never replaced. A key file is used only when it is a regular file (no
// symbolic link is followed) that belongs to this user, grants nothing to
// group or others and holds exactly TRUSTY_KEYMASTER_KEY_BYTES bytes;
// otherwise the request fails with ERR_NOT_VALID and nothing is changed.
// Tests that verify signatures write their own key file first. The key is
// never logged. Single-threaded, like the application.
#ifndef PLATFORM_TRUSTY_KEYMASTER_HOST_H_
#define PLATFORM_TRUSTY_KEYMASTER_HOST_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TRUSTY_KEYMASTER_KEY_FILE "keymaster_auth_token_key"
#define TRUSTY_KEYMASTER_KEY_BYTES 32

enum trusty_keymaster_fault {
  TRUSTY_KEYMASTER_FAULT_NONE,
  // keymaster_open answers ERR_NOT_FOUND.
  TRUSTY_KEYMASTER_FAULT_NO_SESSION,
  // The key request answers 0 with a buffer (one zero byte, no key) and a
  // length of 0.
  TRUSTY_KEYMASTER_FAULT_ZERO_LENGTH,
  // The key request answers ERR_GENERIC yet fills both slots with the key.
  TRUSTY_KEYMASTER_FAULT_NONZERO_RESULT,
};

// Injects `fault` into every later call until another is set.
void trusty_keymaster_host_fault(enum trusty_keymaster_fault fault);

// Number of sessions opened and not yet closed.
size_t trusty_keymaster_host_open_sessions(void);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_KEYMASTER_HOST_H_
