// Requests and responses of the FP_REQUEST_ commands.
//
// A request is the whole IPC message: 32-bit little-endian words, word 0 the
// command code, then the command's arguments. The dispatcher hands every
// handler a copy of the request in a zero-filled buffer of
// FP_REQUEST_MAX_BYTES + 1 bytes, so any word or byte beyond the message
// reads as 0, and a zero-filled response body of FP_RESPONSE_BYTES bytes, of
// which a handler writes only the words it answers.
#ifndef FINGERPRINT_TA_FP_COMMAND_H_
#define FINGERPRINT_TA_FP_COMMAND_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FP_REQUEST_MAX_BYTES 2048
#define FP_RESPONSE_BYTES 2048

enum fp_request_code {
  FP_REQUEST_INIT = 1,
  FP_REQUEST_SETMODE = 3,
  FP_REQUEST_IS_CONVERGING = 4,
  FP_REQUEST_REGIDTER = 5,
  FP_REQUEST_CANCEL_REGIDTER = 6,
  FP_REQUEST_SAVEREGISTER = 7,
  FP_REQUEST_GET_FP_NAME = 8,
  FP_REQUEST_CHANGE_FP_NAME = 9,
  FP_REQUEST_RECOGNIZE = 10,
  FP_REQUEST_DEL_FP_TEMPLATES = 12,
  FP_REQUEST_GET_FP_TEMPLATESLIST = 13,
  FP_REQUEST_DRIVERTEST = 17,
  FP_REQUEST_UPDATE_TEMPLATE = 39,
  FP_REQUEST_GET_VERSION = 42,
  FP_REQUEST_SET_REGISTER_CNT = 43,
  FP_REQUEST_GET_REGISTER_CNT = 44,
  FP_REQUEST_DETECT_FINGER = 47,
  FP_REQUEST_NOP = 48,
  FP_REQUEST_SET_ACTIVE_USER = 49,
  FP_REQUEST_SET_AUTH_TOKEN = 50,
  FP_REQUEST_CHECK_FINGER = 51,
  FP_REQUEST_GET_QUALITY = 52,
  FP_REQUEST_GET_AND_SET_AUTH_ID = 53,
  FP_REQUEST_GET_ALL_FINGERIDS = 54,
  FP_REQUEST_CAPTURE_IMAGE = 55,
  FP_REQUEST_ESD_CHECK = 56,
  FP_REQUEST_SET_ENCAPSULATED_KEY = 57,
  FP_REQUEST_DO_CAPTURE_IMAGE = 58,
};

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
