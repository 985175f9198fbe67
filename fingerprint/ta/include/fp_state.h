// Process-wide state shared by the commands of the trusted application.
//
// One instance of each, from start to the end of the application; nothing of
// it is stored, so a restart brings back the initial values. Single-threaded:
// only the IPC loop's thread touches it. The log flag is in fp_log.h.
#ifndef FINGERPRINT_TA_FP_STATE_H_
#define FINGERPRINT_TA_FP_STATE_H_

#include <stdint.h>

#include "fp_auth_token.h"
#include "frame_geometry.h"
#include "fp_snprintf.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FP_FRAME_PIXELS kFramePixels

extern int32_t g_lastCmd;        // 0; code of the request being handled
extern int32_t g_activeUserId;   // -1 until FP_REQUEST_SET_ACTIVE_USER
extern char g_fpdata_path[FP_PATH_BYTES];  // empty; shown in the log only
extern int32_t saveImgFlag;      // 0; 1 saves debug images
extern int32_t g_userFlag1;      // 0; bit 1 of the active-user flags
extern int32_t g_userFlag2;      // 0; bit 2 of the active-user flags
extern int32_t gLoadFeatureSuccess;  // -1; 0 once the user's table is loaded
extern int32_t g_registerCnt;    // 0; value of FP_REQUEST_SET_REGISTER_CNT
extern uint64_t g_authId;        // 0; authenticator id
extern hw_auth_token_t authToken;  // zero; from FP_REQUEST_SET_AUTH_TOKEN
extern uint16_t g_frameBuf[FP_FRAME_PIXELS];  // the capture frame
extern uint32_t g_regImgCount;   // debug images saved by enrolment
extern uint32_t g_authImgCount;  // debug images saved by recognition

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_FP_STATE_H_
