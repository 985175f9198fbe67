/*
 * The hardware authentication token: 69 packed bytes. The authenticator type
 * and the timestamp are in network byte order; the HMAC covers the bytes
 * before it.
 */
#ifndef PLATFORM_HARDWARE_HW_AUTH_TOKEN_H_
#define PLATFORM_HARDWARE_HW_AUTH_TOKEN_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __attribute__((packed)) hw_auth_token_t {
  uint8_t version;
  uint64_t challenge;
  uint64_t user_id;
  uint64_t authenticator_id;
  uint32_t authenticator_type;
  uint64_t timestamp;
  uint8_t hmac[32];
} hw_auth_token_t;

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HARDWARE_HW_AUTH_TOKEN_H_ */
