// Completion and signing of the hardware authentication token after a match.
//
// The token (fp_auth_token.h) is signed with HMAC-SHA256 over its first
// FP_AUTH_TOKEN_SIGNED_BYTES bytes under the auth-token key of the
// keymaster, fetched for each signing and wiped and released right after;
// the application never keeps the key.
#ifndef FINGERPRINT_TA_AUTH_FP_AUTH_SIGN_H_
#define FINGERPRINT_TA_AUTH_FP_AUTH_SIGN_H_

#include <stddef.h>
#include <stdint.h>

#include "fp_auth_token.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FP_AUTH_TOKEN_SIGNED_BYTES 37  // version up to the timestamp
#define FP_AUTH_HMAC_BYTES 32
// Authenticator type of a fingerprint-backed token (stored big-endian).
#define FP_AUTH_TYPE_FINGERPRINT 2u

// The eight bytes of value in reverse order: host order to network order
// on this little-endian machine, and back.
uint64_t swap64(uint64_t value);

// Writes what recognition adds to the client's token: user_id =
// secure_user_id (host order) and timestamp = fp_get_time_ms() big-endian.
// The other fields stay as the client sent them.
void completeAuthToken(hw_auth_token_t* token, uint64_t secure_user_id);

// HMAC-SHA256 of `length` bytes at data under the key (OpenSSL libcrypto).
// Writes FP_AUTH_HMAC_BYTES bytes to out and returns that count; returns 0
// with out unspecified when the key length is 0 or the library fails.
uint32_t fp_hmac_sha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data, size_t length,
                        uint8_t* out);

// Signs the token in place: authenticator_type becomes
// FP_AUTH_TYPE_FINGERPRINT, whatever the client sent, and hmac the
// HMAC-SHA256 of bytes 0 to 36 under the keymaster's key. The key is used
// only when the keymaster answers 0 with a key of nonzero length. Without a
// session, without such a key or when the HMAC is not 32 bytes the token is
// left unchanged; the failure shows only in the log (always). Returns 0.
int signAuthToken(hw_auth_token_t* token);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_AUTH_FP_AUTH_SIGN_H_
