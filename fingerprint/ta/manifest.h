// The start-up record of the trusted application: what the platform reads
// when it loads the application (identifier, minimum heap and stack).
#ifndef FINGERPRINT_TA_MANIFEST_H_
#define FINGERPRINT_TA_MANIFEST_H_

#include <stdint.h>

#include "trusty/ipc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TA_CONFIG_KEY_MIN_STACK 1u
#define TA_CONFIG_KEY_MIN_HEAP 2u

struct ta_config_pair {
  uint32_t key;
  uint32_t value;
};

// 32 bytes, little-endian.
struct ta_manifest {
  trusty_uuid_t uuid;
  struct ta_config_pair config[2];
};

extern const struct ta_manifest g_ta_manifest;

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_MANIFEST_H_
