// Process-wide state of the commands, with its initial values.
#include "fp_state.h"

int32_t g_lastCmd = 0;
int32_t g_activeUserId = -1;
char g_fpdata_path[FP_PATH_BYTES];
int32_t saveImgFlag = 0;
int32_t g_userFlag1 = 0;
int32_t g_userFlag2 = 0;
int32_t gLoadFeatureSuccess = -1;
int32_t g_registerCnt = 0;
uint64_t g_authId = 0;
hw_auth_token_t authToken;
uint16_t g_frameBuf[FP_FRAME_PIXELS];
uint32_t g_regImgCount = 0;
uint32_t g_authImgCount = 0;
