// The version text of FP_REQUEST_GET_VERSION.
#ifndef FINGERPRINT_TA_VERSION_H_
#define FINGERPRINT_TA_VERSION_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Converts a compiler date text "Mmm dd yyyy" (a single-digit day has a
// leading blank) to "yyyy-mm-dd" in `out` (FP_PATH_BYTES bytes); the blank of
// a single-digit day is kept. An unknown month gives month number 0. Returns
// the length of the text.
int fp_build_date_text(const char* compiler_date, char* out);

// Formats "sensor:<model>_commit:<revision, lowercase hex>_date:<date>_time:
// <time>" into `out` (FP_PATH_BYTES bytes, cut at 255 characters). Returns
// the length the text would have without the bound.
int fp_version_text(char* out, uint32_t revision, const char* compiler_date,
                    const char* compiler_time);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_VERSION_H_
