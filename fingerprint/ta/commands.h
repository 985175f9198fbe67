// Handlers of the commands that the dispatcher itself answers.
//
// Each follows fp_command_handler (fp_command.h): it reads the zero-padded
// request and writes only the response words it answers.
#ifndef FINGERPRINT_TA_COMMANDS_H_
#define FINGERPRINT_TA_COMMANDS_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Codes without a handler: logs "default[code]" (always), answers nothing.
void fp_cmd_default(const uint8_t* request, uint8_t* response);

void fp_cmd_nop(const uint8_t* request, uint8_t* response);
void fp_cmd_get_fp_name(const uint8_t* request, uint8_t* response);
void fp_cmd_change_fp_name(const uint8_t* request, uint8_t* response);

void fp_cmd_set_register_cnt(const uint8_t* request, uint8_t* response);
void fp_cmd_get_register_cnt(const uint8_t* request, uint8_t* response);
void fp_cmd_get_version(const uint8_t* request, uint8_t* response);
void fp_cmd_set_auth_token(const uint8_t* request, uint8_t* response);
void fp_cmd_get_and_set_auth_id(const uint8_t* request, uint8_t* response);
void fp_cmd_set_encapsulated_key(const uint8_t* request, uint8_t* response);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_COMMANDS_H_
