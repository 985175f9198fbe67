// Requests and responses of the FP_REQUEST_ commands (codes and sizes in
// fp_protocol.h), as the handlers see them.
//
// The dispatcher hands every handler a copy of the request in a zero-filled
// buffer of FP_REQUEST_MAX_BYTES + 1 bytes, so any word or byte beyond the
// message reads as 0, and a zero-filled response body of FP_RESPONSE_BYTES
// bytes, of which a handler writes only the words it answers.
#ifndef FINGERPRINT_TA_FP_COMMAND_H_
#define FINGERPRINT_TA_FP_COMMAND_H_

#include <stdint.h>

#include "fp_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

// Handler of one command: reads the request, writes words of the response.
typedef void (*fp_command_handler)(const uint8_t* request, uint8_t* response);

// Returns request word `index` (little-endian, signed).
static inline int32_t fp_request_word(const uint8_t* request, uint32_t index) {
  const uint8_t* p = request + 4u * index;
  return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                   ((uint32_t)p[3] << 24));
}

// Stores `value` as response word `index` (little-endian).
static inline void fp_response_set_word(uint8_t* response, uint32_t index, int32_t value) {
  uint8_t* p = response + 4u * index;
  uint32_t v = (uint32_t)value;
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_COMMAND_H_
