// Key hand-over of FP_REQUEST_SET_ENCAPSULATED_KEY: the auth-token key comes
// from the keymaster at each signing, so a key sent by the client is not kept.
#include "fp_auth_token.h"

extern "C" int setEncapsulatedKey(const uint8_t* key) {
  (void)key;
  return 0;
}
