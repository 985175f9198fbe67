// CRC-16 of the feature table and the template files.
//
// CRC-16/GSM: polynomial 0x1021, initial value 0, no reflection, final XOR
// 0xFFFF, MSB first through a 256-entry table. "123456789" gives 0xCE3C and
// "abc" 0x6229. The count is 16 bits wide: a template's callers pass its size
// modulo 65,536, so a 70,000-byte template is covered over its first 4,464
// bytes only; stored CRCs depend on that.
#ifndef FINGERPRINT_TA_STORAGE_FP_CRC16_H_
#define FINGERPRINT_TA_STORAGE_FP_CRC16_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// CRC of the first `length` bytes at `data` (which may be null only when
// length is 0); a length of 0 gives 0xFFFF.
uint16_t crc16_calc(const uint8_t* data, uint16_t length);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_STORAGE_FP_CRC16_H_
