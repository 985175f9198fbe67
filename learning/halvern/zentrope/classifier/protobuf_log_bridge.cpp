// Routes the protocol-buffer library's own messages (parse errors of text
// format, misuse warnings, failed internal checks) into the runtime's log,
// through the same bridge as Abseil's internal messages: "<file>:<line>
// <text>" under the tag "native" with the caller's place.
//
// The protobuf library is one shared library per process, so its handler is
// process-wide. Only this JNI library uses protobuf, so it is the only one
// that installs a handler; a JNI library is never unloaded, so the handler
// stays valid.
#include <google/protobuf/stubs/logging.h>

#include <string>

#include "base/raw_log_hooks.h"

namespace halvern::zentrope::classifier {
namespace {

// Protobuf's levels INFO, WARNING, ERROR and FATAL are the runtime's
// severities 0 to 3.
void LogProtobufMessage(google::protobuf::LogLevel level, const char* filename, int line,
                        const std::string& message) {
  base_logging::LogAbslInternalMessage(static_cast<int>(level), filename, line, message);
}

const bool kProtobufLogBridged = [] {
  google::protobuf::SetLogHandler(LogProtobufMessage);
  return true;
}();

}  // namespace
}  // namespace halvern::zentrope::classifier
