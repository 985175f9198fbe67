// Log lines of the trusted application.
//
// Every line is one formatted print to standard error whose format begins
// "%s:" with the tag "vextalTA:" as first argument, so a line reads
// "vextalTA::VKP_NZ: ...". FP_LOG lines are written only while g_logFlag is
// nonzero; FP_LOG_ALWAYS lines (failures) regardless. The format given to the
// macros is the text after that "%s:"; the group words below start it, e.g.
//   FP_LOG(FP_LOG_NZ "FP_REQUEST_GET_REGISTER_CNT cnt = %d\n\n", count);
// Arguments whose width differs between the 32-bit device and a 64-bit host
// (%ld, %lx, %p) are cast by the caller, so lines read as on the device.
#ifndef FINGERPRINT_TA_FP_LOG_H_
#define FINGERPRINT_TA_FP_LOG_H_

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 at start; set by FP_REQUEST_SETMODE.
extern int32_t g_logFlag;

#ifdef __cplusplus
}
#endif

#define FP_LOG_TAG "vextalTA:"

// Group words of the command lines.
#define FP_LOG_NZ "VKP_NZ: "      // most command lines
#define FP_LOG_TZ "VKP_TZ: "      // finger names and removal
#define FP_LOG_HS "VKP_HS: "      // template update
#define FP_LOG_MAIN "VKP_MAIN: "  // the data path
#define FP_LOG_ALGO_T "VKP_ALGO_T "  // algorithm timing

#define FP_LOG_ALWAYS(format, ...) fprintf(stderr, "%s:" format, FP_LOG_TAG, ##__VA_ARGS__)

#define FP_LOG(format, ...)                    \
  do {                                         \
    if (g_logFlag) {                           \
      FP_LOG_ALWAYS(format, ##__VA_ARGS__);    \
    }                                          \
  } while (0)

#endif  // FINGERPRINT_TA_FP_LOG_H_
