// The hardware authentication token of the trusted application.
#ifndef FINGERPRINT_TA_FP_AUTH_TOKEN_H_
#define FINGERPRINT_TA_FP_AUTH_TOKEN_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 69 bytes, packed. challenge, user_id and authenticator_id in host order;
// authenticator_type and timestamp (milliseconds) big-endian; hmac is
// HMAC-SHA256 over bytes 0 to 36.
typedef struct __attribute__((packed)) hw_auth_token {
  uint8_t version;
  uint64_t challenge;
  uint64_t user_id;
  uint64_t authenticator_id;
  uint32_t authenticator_type;
  uint64_t timestamp;
  uint8_t hmac[32];
} hw_auth_token_t;

#define FP_AUTH_TOKEN_BYTES 69

// Answers FP_REQUEST_SET_ENCAPSULATED_KEY: keeps nothing of the key and
// returns 0.
int setEncapsulatedKey(const uint8_t* key);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_AUTH_TOKEN_H_
