// The command dispatcher: single entry of every client request.
#ifndef FINGERPRINT_TA_FP_DISPATCH_H_
#define FINGERPRINT_TA_FP_DISPATCH_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Runs the handler of the command in request word 0 (unknown codes log the
// default line and leave the body as it is). `request` holds the whole
// message, `length` is its size minus 4; only the message's bytes are read,
// at most FP_REQUEST_MAX_BYTES. `response` is the zero-filled body of
// FP_RESPONSE_BYTES bytes; *response_size is not changed. Calls
// spi_desc_init before and spi_desc_done after the handler; sets g_lastCmd.
// Returns 0.
int fp_request_dispatch(const uint8_t* request, int32_t length, uint8_t* response,
                        uint32_t* response_size);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_DISPATCH_H_
