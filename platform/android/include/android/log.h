// Android logging, host stand-in.
//
// The priorities and the two write calls that the system's code uses. On the
// host every entry is recorded (see log_capture.h) and written as one line to
// the file named by ANDROID_LOG_FILE, or to standard error when it is unset.
#ifndef PLATFORM_ANDROID_LOG_H_
#define PLATFORM_ANDROID_LOG_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT = 1,
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
  ANDROID_LOG_FATAL = 7,
  ANDROID_LOG_SILENT = 8,
} android_LogPriority;

// Writes one entry. A null tag or text is written as an empty string.
// Returns the number of text bytes taken (never fails on the host).
int __android_log_write(int prio, const char* tag, const char* text);

// Formats with printf rules and writes the result as one entry. Returns as
// __android_log_write does, or a negative value when formatting fails.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_ANDROID_LOG_H_
