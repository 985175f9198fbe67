#include "base/raw_log_hooks.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/base/log_severity.h"
#include "base/logging.h"
#include "base/stack_trace.h"

namespace base_logging {
namespace {

// The source place of the LogMessage that LogAbslInternalMessage creates
// before it takes over the caller's place.
constexpr char kBridgeFile[] = "base/logging.cc";
constexpr int kBridgeLine = 1955;

bool PrefixHook(absl::LogSeverity severity, const char* file, int line, char** buffer, int* size) {
  return RawLogPrefixHook(static_cast<int>(severity), file, line, buffer, size);
}

void InternalLogFunction(absl::LogSeverity severity, const char* file, int line,
                         const std::string& message) {
  LogAbslInternalMessage(static_cast<int>(severity), file, line, message);
}

}  // namespace

void InstallRawLogHooks() {
  absl::raw_logging_internal::RegisterLogFilterAndPrefixHook(PrefixHook);
  absl::raw_logging_internal::RegisterAbortHook(RawLogAbortHook);
}

bool RawLogPrefixHook(int severity, const char* file, int line, char** buffer, int* size) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // Month, day, hour and minute stay zero and the seconds field carries the
  // whole Unix time: the fixed shape that readers of these lines expect.
  AppendFormatted(
      buffer, size, "%c%02d%02d %02d:%02d:%02d.%06ld %7u %s:%d] RAW: ", SeverityName(severity)[0],
      0, 0, 0, 0, static_cast<int>(now.tv_sec), static_cast<long>(now.tv_usec),
      static_cast<unsigned>(syscall(SYS_gettid)), RawLogBasename(file, std::strlen(file)), line);
  return true;
}

void RawLogAbortHook(const char*, int, const char*, const char*, const char*) {
  DumpStackTraceAndAbort();
}

void LogAbslInternalMessage(int severity, const char* file, int line, const std::string& message) {
  if (severity < INFO) severity = INFO;
  if (severity > FATAL) severity = ERROR;
  LogMessage log(kBridgeFile, kBridgeLine, severity);
  log.SetSourcePlace(file, line);
  log.stream() << message;
}

// Registered by the load sequence together with the raw-log hooks.
void InstallInternalLogFunction() {
  absl::raw_logging_internal::RegisterInternalLogFunction(InternalLogFunction);
}

const char* RawLogBasename(const char* path, size_t length) {
  for (size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/' || path[i - 1] == '\\') return path + i;
  }
  return path;
}

void AppendFormatted(char** buffer, int* size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(*buffer, static_cast<size_t>(*size), format, args);
  va_end(args);
  if (n >= 0 && n <= *size) {
    *size -= n;
    *buffer += n;
  }
}

}  // namespace base_logging
