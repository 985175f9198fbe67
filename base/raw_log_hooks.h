// Abseil's raw logging and internal log function, routed into this library.
//
// InstallRawLogHooks (run once at library load) makes every raw log line of
// this library's Abseil copy start with the prefix
//   "<S>0000 00:00:<unix seconds>.<microseconds> <tid> <file>:<line>] RAW: "
// and makes a FATAL raw line dump the stack before the process aborts.
// LogAbslInternalMessage is registered as Abseil's internal log function, so
// Abseil's own messages become ordinary log messages (LogMessage) that show
// the caller's file and line. The protocol-buffer library's messages take the
// same road where the classifier installs it as protobuf's log handler.
#ifndef BASE_RAW_LOG_HOOKS_H_
#define BASE_RAW_LOG_HOOKS_H_

#include <cstddef>
#include <string>

namespace base_logging {

// Registers RawLogPrefixHook and RawLogAbortHook with Abseil's raw logging.
// Registering the same functions again changes nothing.
void InstallRawLogHooks();

// Writes the raw-log prefix for a line of severity at file:line into the
// moving buffer (*buffer, *size) and returns true, so the message follows.
// A prefix that does not fit leaves the pair unchanged (see AppendFormatted).
bool RawLogPrefixHook(int severity, const char* file, int line, char** buffer, int* size);

// Ignores its arguments; dumps the stack to standard error and aborts.
[[noreturn]] void RawLogAbortHook(const char* file, int line, const char* buffer_start,
                                  const char* prefix_end, const char* buffer_end);

// Makes LogAbslInternalMessage Abseil's internal log function.
void InstallInternalLogFunction();

// Logs message as a LogMessage of severity (clamped like any other) that
// reports file and line as its source place. FATAL aborts after writing.
void LogAbslInternalMessage(int severity, const char* file, int line, const std::string& message);

// Returns the part of path[0, length) after its last '/' or backslash, or path
// when it has neither.
const char* RawLogBasename(const char* path, size_t length);

// vsnprintf into (*buffer, *size); when the whole text fitted, advances
// *buffer and shrinks *size by its length. Otherwise both stay unchanged (the
// cut text stays in the buffer).
void AppendFormatted(char** buffer, int* size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace base_logging

#endif  // BASE_RAW_LOG_HOOKS_H_
