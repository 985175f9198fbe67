// The trusted application's port as its clients see it: the port name, the
// message sizes and the command codes. Plain C with no dependencies, shared
// by the application, the client library, the tests and the demo.
//
// A request is the whole IPC message: 32-bit little-endian words, word 0 the
// command code, then the command's arguments, at most FP_REQUEST_MAX_BYTES.
// A reply is the header word (command | 1) and a body of FP_RESPONSE_BYTES.
#ifndef FINGERPRINT_TA_PROTOCOL_FP_PROTOCOL_H_
#define FINGERPRINT_TA_PROTOCOL_FP_PROTOCOL_H_

#define FP_PORT_NAME "com.vextal.trusty.ta"

// Also the size of the port's one receive buffer.
#define FP_REQUEST_MAX_BYTES 2048
#define FP_RESPONSE_BYTES 2048

// Every command as X(NAME, code); the enumerators are FP_REQUEST_NAME.
#define FP_REQUEST_CODES(X)      \
  X(INIT, 1)                     \
  X(SETMODE, 3)                  \
  X(IS_CONVERGING, 4)            \
  X(REGIDTER, 5)                 \
  X(CANCEL_REGIDTER, 6)          \
  X(SAVEREGISTER, 7)             \
  X(GET_FP_NAME, 8)              \
  X(CHANGE_FP_NAME, 9)           \
  X(RECOGNIZE, 10)               \
  X(DEL_FP_TEMPLATES, 12)        \
  X(GET_FP_TEMPLATESLIST, 13)    \
  X(DRIVERTEST, 17)              \
  X(UPDATE_TEMPLATE, 39)         \
  X(GET_VERSION, 42)             \
  X(SET_REGISTER_CNT, 43)        \
  X(GET_REGISTER_CNT, 44)        \
  X(DETECT_FINGER, 47)           \
  X(NOP, 48)                     \
  X(SET_ACTIVE_USER, 49)         \
  X(SET_AUTH_TOKEN, 50)          \
  X(CHECK_FINGER, 51)            \
  X(GET_QUALITY, 52)             \
  X(GET_AND_SET_AUTH_ID, 53)     \
  X(GET_ALL_FINGERIDS, 54)       \
  X(CAPTURE_IMAGE, 55)           \
  X(ESD_CHECK, 56)               \
  X(SET_ENCAPSULATED_KEY, 57)    \
  X(DO_CAPTURE_IMAGE, 58)

#define FP_REQUEST_ENUMERATOR(name, code) FP_REQUEST_##name = code,
enum fp_request_code { FP_REQUEST_CODES(FP_REQUEST_ENUMERATOR) };
#undef FP_REQUEST_ENUMERATOR

#endif  // FINGERPRINT_TA_PROTOCOL_FP_PROTOCOL_H_
