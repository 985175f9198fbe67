// Little-endian fields of the trusted application's stored files (the
// feature table, the debug BMP images): byte-wise, so neither the host's
// byte order nor the alignment of `at` matters.
#ifndef FINGERPRINT_TA_FP_LITTLE_ENDIAN_H_
#define FINGERPRINT_TA_FP_LITTLE_ENDIAN_H_

#include <stdint.h>

inline void fp_put_le16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

inline void fp_put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void fp_put_le64(uint8_t* at, uint64_t value) {
  fp_put_le32(at, static_cast<uint32_t>(value));
  fp_put_le32(at + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t fp_get_le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t fp_get_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

inline uint64_t fp_get_le64(const uint8_t* at) {
  return fp_get_le32(at) | static_cast<uint64_t>(fp_get_le32(at + 4)) << 32;
}

#endif  // FINGERPRINT_TA_FP_LITTLE_ENDIAN_H_
