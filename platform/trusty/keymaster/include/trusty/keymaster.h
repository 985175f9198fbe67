// The keymaster client calls of a trusted application: a session to the
// keymaster's secure port and the auth-token key.
#ifndef PLATFORM_TRUSTY_KEYMASTER_H_
#define PLATFORM_TRUSTY_KEYMASTER_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KEYMASTER_SECURE_PORT "com.android.trusty.keymaster.secure"

typedef int keymaster_session_t;

// Opens a session to KEYMASTER_SECURE_PORT. Returns its handle (0 or above),
// or a negative error when the keymaster cannot be reached.
int keymaster_open(void);

// Closes a session from keymaster_open; an unknown handle is ignored.
void keymaster_close(keymaster_session_t session);

// Asks the keymaster for the key that signs hardware authentication tokens.
// Returns 0 with *key_buf a new buffer of *size bytes holding the key,
// allocated with malloc: the caller wipes and frees it. Returns a negative
// error otherwise; the slots are then not to be trusted (a buffer left in
// *key_buf is still the caller's to free).
int keymaster_get_auth_token_key(keymaster_session_t session, uint8_t** key_buf, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_TRUSTY_KEYMASTER_H_
