// fp_request_dispatch and the command table.
//
// Every FP_REQUEST_ code has one entry; a code that is not in the table
// takes the default branch. Commands whose handlers are not in this
// application yet are connected to the default branch.
#include <string.h>

#include "commands.h"
#include "fp_command.h"
#include "fp_dispatch.h"
#include "fp_state.h"
#include "detection/detection_requests.h"
#include "sensor/sensor_requests.h"
#include "sensor/spi_transfer.h"

namespace {

struct Command {
  int32_t code;
  fp_command_handler handler;
};

const Command kCommands[] = {
    {FP_REQUEST_INIT, fp_cmd_init},
    {FP_REQUEST_SETMODE, fp_cmd_set_mode},
    {FP_REQUEST_IS_CONVERGING, fp_cmd_is_converging},
    {FP_REQUEST_REGIDTER, fp_cmd_default},
    {FP_REQUEST_CANCEL_REGIDTER, fp_cmd_default},
    {FP_REQUEST_SAVEREGISTER, fp_cmd_default},
    {FP_REQUEST_GET_FP_NAME, fp_cmd_get_fp_name},
    {FP_REQUEST_CHANGE_FP_NAME, fp_cmd_change_fp_name},
    {FP_REQUEST_RECOGNIZE, fp_cmd_default},
    {FP_REQUEST_DEL_FP_TEMPLATES, fp_cmd_default},
    {FP_REQUEST_GET_FP_TEMPLATESLIST, fp_cmd_default},
    {FP_REQUEST_DRIVERTEST, fp_cmd_drivertest},
    {FP_REQUEST_UPDATE_TEMPLATE, fp_cmd_default},
    {FP_REQUEST_GET_VERSION, fp_cmd_get_version},
    {FP_REQUEST_SET_REGISTER_CNT, fp_cmd_set_register_cnt},
    {FP_REQUEST_GET_REGISTER_CNT, fp_cmd_get_register_cnt},
    {FP_REQUEST_DETECT_FINGER, fp_cmd_detect_finger},
    {FP_REQUEST_NOP, fp_cmd_nop},
    {FP_REQUEST_SET_ACTIVE_USER, fp_cmd_default},
    {FP_REQUEST_SET_AUTH_TOKEN, fp_cmd_set_auth_token},
    {FP_REQUEST_CHECK_FINGER, fp_cmd_check_finger},
    {FP_REQUEST_GET_QUALITY, fp_cmd_get_quality},
    {FP_REQUEST_GET_AND_SET_AUTH_ID, fp_cmd_get_and_set_auth_id},
    {FP_REQUEST_GET_ALL_FINGERIDS, fp_cmd_default},
    {FP_REQUEST_CAPTURE_IMAGE, fp_cmd_default},
    {FP_REQUEST_ESD_CHECK, fp_cmd_esd_check},
    {FP_REQUEST_SET_ENCAPSULATED_KEY, fp_cmd_set_encapsulated_key},
    {FP_REQUEST_DO_CAPTURE_IMAGE, fp_cmd_do_capture_image},
};

fp_command_handler HandlerOf(int32_t code) {
  for (const Command& command : kCommands) {
    if (command.code == code) return command.handler;
  }
  return fp_cmd_default;
}

}  // namespace

extern "C" int fp_request_dispatch(const uint8_t* request, int32_t length, uint8_t* response,
                                   uint32_t* response_size) {
  (void)response_size;
  // Handlers read fixed offsets; a short message must read as zeros there.
  uint8_t words[FP_REQUEST_MAX_BYTES + 1] = {};
  int64_t message_bytes = static_cast<int64_t>(length) + 4;
  if (message_bytes > FP_REQUEST_MAX_BYTES) message_bytes = FP_REQUEST_MAX_BYTES;
  if (message_bytes > 0) memcpy(words, request, static_cast<size_t>(message_bytes));

  spi_desc_init();
  g_lastCmd = fp_request_word(words, 0);
  HandlerOf(g_lastCmd)(words, response);
  spi_desc_done();
  return 0;
}
