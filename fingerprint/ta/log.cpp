// The application-wide log flag.
#include "fp_log.h"

int32_t g_logFlag = 1;
