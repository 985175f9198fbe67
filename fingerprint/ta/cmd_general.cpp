// Commands without storage or sensor work: no-op, finger names, the
// enrolment count setting, the default branch.
#include "commands.h"
#include "fp_command.h"
#include "fp_log.h"
#include "fp_state.h"

namespace {

// Both limits are inclusive and apply only where a new count is stored; reading the count back
// checks nothing.
constexpr int32_t kMinRegisterCnt = 5;
constexpr int32_t kMaxRegisterCnt = 30;

}  // namespace

extern "C" void fp_cmd_default(const uint8_t* request, uint8_t* response) {
  (void)response;
  FP_LOG_ALWAYS(FP_LOG_NZ "default[%d]\n", fp_request_word(request, 0));
}

extern "C" void fp_cmd_nop(const uint8_t* request, uint8_t* response) {
  (void)request;
  (void)response;
}

extern "C" void fp_cmd_get_fp_name(const uint8_t* request, uint8_t* response) {
  (void)request;
  (void)response;
  FP_LOG(FP_LOG_NZ "FP_REQUEST_GET_FP_NAME\n");
}

extern "C" void fp_cmd_change_fp_name(const uint8_t* request, uint8_t* response) {
  (void)request;
  (void)response;
  FP_LOG(FP_LOG_TZ "FP_REQUEST_CHANGE_FP_NAME\n");
}

// Clamps an out-of-range count instead of refusing it: 3 is stored as 5, 40 as 30, and 12 stays
// 12. The response is left alone, so a client learns the value in force through
// fp_cmd_get_register_cnt.
extern "C" void fp_cmd_set_register_cnt(const uint8_t* request, uint8_t* response) {
  (void)response;
  int32_t count = fp_request_word(request, 1);
  if (count < kMinRegisterCnt) count = kMinRegisterCnt;
  if (count > kMaxRegisterCnt) count = kMaxRegisterCnt;
  g_registerCnt = count;
  FP_LOG(FP_LOG_NZ "FP_REQUEST_SET_REGISTER_CNT cnt = %d\n\n", g_registerCnt);
}

extern "C" void fp_cmd_get_register_cnt(const uint8_t* request, uint8_t* response) {
  (void)request;
  // After a set command this can differ from the number the client sent, because the clamped value
  // is what was stored.
  fp_response_set_word(response, 0, g_registerCnt);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_GET_REGISTER_CNT cnt = %d\n\n", g_registerCnt);
}
