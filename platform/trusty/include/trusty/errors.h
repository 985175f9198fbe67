// Error codes of the Trusty system calls (negative; 0 is success).
#ifndef PLATFORM_TRUSTY_ERRORS_H_
#define PLATFORM_TRUSTY_ERRORS_H_

#define NO_ERROR 0
#define ERR_GENERIC (-1)
#define ERR_NOT_FOUND (-2)
#define ERR_NO_MSG (-4)
#define ERR_NO_MEMORY (-5)
#define ERR_NOT_VALID (-7)
#define ERR_INVALID_ARGS (-8)
#define ERR_BAD_HANDLE (-9)
#define ERR_BAD_STATE (-10)
#define ERR_TIMED_OUT (-13)
#define ERR_ALREADY_EXISTS (-14)
#define ERR_CHANNEL_CLOSED (-15)
#define ERR_NOT_ENOUGH_BUFFER (-16)
#define ERR_NOT_ALLOWED (-17)
#define ERR_IO (-20)

#endif  // PLATFORM_TRUSTY_ERRORS_H_
