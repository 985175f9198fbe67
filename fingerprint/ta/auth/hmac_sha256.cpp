// HMAC-SHA256 through OpenSSL's one-shot HMAC.
#include <limits.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "fp_auth_sign.h"

// The INT_MAX limit is there because HMAC takes the key length as an int. Null data passes when
// the length is 0. Bad arguments and a library failure both return 0.
extern "C" uint32_t fp_hmac_sha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data, size_t length,
                                   uint8_t* out) {
  if (key == nullptr || keyLength == 0 || keyLength > INT_MAX || (data == nullptr && length != 0) ||
      out == nullptr) {
    return 0;
  }
  unsigned int outLength = 0;
  if (HMAC(EVP_sha256(), key, static_cast<int>(keyLength), data, length, out, &outLength) == nullptr) return 0;
  return outLength;
}
