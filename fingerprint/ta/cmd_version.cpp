// FP_REQUEST_GET_VERSION: the version text in the first 256 body bytes.
#include <string.h>

#include "commands.h"
#include "fp_log.h"
#include "fp_snprintf.h"
#include "version.h"

#ifndef VEXTAL_TA_REVISION
#define VEXTAL_TA_REVISION 0
#endif

extern "C" void fp_cmd_get_version(const uint8_t* request, uint8_t* response) {
  (void)request;
  char* text = reinterpret_cast<char*>(response);
  // Clears the whole field first, so the bytes after a shorter text are zero.
  memset(text, 0, FP_PATH_BYTES);
  // The compile date and time make the text differ between builds of the same source.
  fp_version_text(text, VEXTAL_TA_REVISION, __DATE__, __TIME__);
  FP_LOG(FP_LOG_NZ "FP_REQUEST_GET_VERSION:%s\n", text);
}
