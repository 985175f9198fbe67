// Commands of the authentication token and identifiers.
#include <string.h>

#include "commands.h"
#include "fp_auth_token.h"
#include "fp_command.h"
#include "fp_log.h"
#include "fp_state.h"

extern "C" void fp_cmd_set_auth_token(const uint8_t* request, uint8_t* response) {
  FP_LOG(FP_LOG_NZ "FP_REQUEST_SET_AUTH_TOKEN\n");
  memcpy(&authToken, request + 4, FP_AUTH_TOKEN_BYTES);
  fp_response_set_word(response, 0, 0);
}

extern "C" void fp_cmd_get_and_set_auth_id(const uint8_t* request, uint8_t* response) {
  FP_LOG(FP_LOG_NZ "FP_REQUEST_GET_AND_SET_AUTH_ID\n");
  int32_t authId = fp_request_word(request, 1);
  if (authId != 0) {
    fp_response_set_word(response, 0, authId);
    g_authId = static_cast<uint64_t>(static_cast<int64_t>(authId));
  }
  // Zero asks for the id kept with the stored fingers. The feature table of
  // secure storage does not exist in this application yet, so no item holds
  // one: nothing changes and the response stays zero.
}

extern "C" void fp_cmd_set_encapsulated_key(const uint8_t* request, uint8_t* response) {
  FP_LOG(FP_LOG_NZ "FP_REQUEST_SET_ENCAPSULATED_KEY\n");
  fp_response_set_word(response, 0, setEncapsulatedKey(request + 4));
}
