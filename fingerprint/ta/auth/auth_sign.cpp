// Completing and signing the hardware authentication token.
#include <openssl/crypto.h>
#include <string.h>

#include "fp_auth_sign.h"
#include "fp_hooks.h"
#include "fp_log.h"
#include "fp_platform.h"
#include "trusty/keymaster.h"

namespace {

// In memory on a little-endian machine this is the byte sequence 00 00 00 02.
constexpr uint32_t kAuthTypeNetworkOrder = __builtin_bswap32(FP_AUTH_TYPE_FINGERPRINT);

}  // namespace

extern "C" uint64_t swap64(uint64_t value) { return __builtin_bswap64(value); }

// Has to run before signAuthToken: both fields lie in the signed bytes, so writing them later
// would invalidate the HMAC.
extern "C" void completeAuthToken(hw_auth_token_t* token, uint64_t secure_user_id) {
  if (token == nullptr) return;
  token->user_id = secure_user_id;
  token->timestamp = swap64(static_cast<uint64_t>(fp_get_time_ms()));
}

extern "C" int signAuthToken(hw_auth_token_t* token) {
  if (token == nullptr) return 0;
  // All work happens on a copy, so a failure at any step leaves the caller's token untouched.
  hw_auth_token_t copy;
  memcpy(&copy, token, FP_AUTH_TOKEN_BYTES);
  // A normal-world client must not obtain a fingerprint-backed token of
  // another kind.
  copy.authenticator_type = kAuthTypeNetworkOrder;
  uint8_t* key = nullptr;
  uint32_t keyLength = 0;
  uint32_t hmacLength = 0;
  int session = keymaster_open();
  if (session >= 0) {
    int rc = keymaster_get_auth_token_key(session, &key, &keyLength);
    // Closed before the result is looked at, so success and failure both end the session.
    keymaster_close(session);
    if (rc != 0 || key == nullptr || keyLength == 0) {
      // hmacLength stays 0 on this path, and the length check below then rejects the copy.
      FP_LOG_ALWAYS("Get AuthToken Key in TA failed! %ld\n", static_cast<long>(rc));
    } else {
      auto* bytes = reinterpret_cast<uint8_t*>(&copy);
      FP_LOG_ALWAYS("Get AuthToken Key in TA[%ld][%d]: \n", static_cast<long>(rc), static_cast<int>(keyLength));
      FP_LOG_ALWAYS("encrypt_key(0x%p), enrypt_key_len(%d), ptr(0x%p), hend_len(%d), authToken.hmac(%p)\n",
                    static_cast<void*>(key), static_cast<int>(keyLength), static_cast<void*>(bytes),
                    FP_AUTH_TOKEN_SIGNED_BYTES, static_cast<void*>(copy.hmac));
      // The type is already set, so the signature covers it. The output lies behind the 37 signed
      // bytes and does not overlap the input.
      hmacLength = fp_hmac_sha256(key, keyLength, bytes, FP_AUTH_TOKEN_SIGNED_BYTES, copy.hmac);
      FP_LOG_ALWAYS(
          "encrypt_key(0x%p), enrypt_key_len(%d), ptr(0x%p), hend_len(%d), authToken.hmac(%p), hmac_len(%d)\n",
          static_cast<void*>(key), static_cast<int>(keyLength), static_cast<void*>(bytes),
          FP_AUTH_TOKEN_SIGNED_BYTES, static_cast<void*>(copy.hmac), static_cast<int>(hmacLength));
    }
  }
  if (key != nullptr) {
    // A failed request may still hand a buffer; the key must not outlive
    // its use in freed memory.
    OPENSSL_cleanse(key, keyLength);
    fp_free(key);
  }
  // One check catches every failure: no session, no usable key and a failed HMAC all arrive here
  // with length 0.
  if (hmacLength != FP_AUTH_HMAC_BYTES) {
    FP_LOG_ALWAYS("Invalid hmac length: %d\n", static_cast<int>(hmacLength));
    return 0;
  }
  memcpy(token, &copy, FP_AUTH_TOKEN_BYTES);
  return 0;
}
