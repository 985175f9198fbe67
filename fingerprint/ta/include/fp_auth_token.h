// The hardware authentication token of the trusted application.
#ifndef FINGERPRINT_TA_FP_AUTH_TOKEN_H_
#define FINGERPRINT_TA_FP_AUTH_TOKEN_H_

#include <stdint.h>

#include "hardware/hw_auth_token.h"

#ifdef __cplusplus
extern "C" {
#endif

// hw_auth_token_t as the application holds it: challenge, user_id and
// authenticator_id in host order; authenticator_type and timestamp
// (milliseconds) big-endian; hmac is HMAC-SHA256 over bytes 0 to 36.
#define FP_AUTH_TOKEN_BYTES 69

// Answers FP_REQUEST_SET_ENCAPSULATED_KEY: keeps nothing of the key and
// returns 0.
int setEncapsulatedKey(const uint8_t* key);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_AUTH_TOKEN_H_
