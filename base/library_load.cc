// What loading a JNI library sets up. A JNI library has no load hook and no
// thread of its own: these static initialisers run, in the order they stand
// here, on the thread that loads the library. base_jni_library links this
// file into every JNI library, and with it the zone source, whose factory
// replaces Abseil's default.
//
// Each JNI library carries its own copy of base and of Abseil, so each load
// registers into its own copy: its raw-log hooks, internal log function,
// flag registry and thread key are its own.
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/usage_config.h"
#include "base/commandlineflags.h"
#include "base/logging.h"
#include "base/norvaneinit.h"
#include "base/per_thread.h"
#include "base/raw_log_hooks.h"
#include "base/vlog_is_on.h"

namespace base {
namespace {

constexpr char kInitSourceFile[] = "base/init_norvane.cc";
constexpr int kFlagsParsingLine = 691;
constexpr int kFlagsParsedLine = 702;

// Set by a program-start routine that these libraries do not have.
bool doing_command_line_flags_parsing = false;
bool after_command_line_flags_parsing = false;

// Initializer bodies: recorded, never run here (there is no runner).
__attribute__((cold)) void RequireFlagsParsingInit() {
  if (!doing_command_line_flags_parsing) {
    LOG_AT(FATAL, kInitSourceFile, kFlagsParsingLine)
        << "Check failed: doing_command_line_flags_parsing "
        << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): InitNorvane does "
           "it for you.";
  }
}

__attribute__((cold)) void RequireFlagsParsedInit() {
  if (!after_command_line_flags_parsing) {
    LOG_AT(FATAL, kInitSourceFile, kFlagsParsedLine)
        << "Check failed: after_command_line_flags_parsing "
        << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): InitNorvane does "
           "it for you.";
  }
}

// Usage output names source files relative to the tree.
const bool kUsageConfigured = [] {
  absl::FlagsUsageConfig config;
  config.normalize_filename = [](absl::string_view filename) {
    return NormalizeUsageFilename(std::string_view(filename.data(), filename.size()));
  };
  absl::SetFlagsUsageConfig(config);
  return true;
}();

// Abseil's own messages become log messages.
const bool kInternalLogInstalled = [] {
  base_logging::InstallInternalLogFunction();
  return true;
}();

const bool kRawLogHooksInstalled = [] {
  base_logging::InstallRawLogHooks();
  return true;
}();

// The verbose-logging rules. A plain value, not an Abseil flag, so the
// validator is refused with a WARNING at every load and the rules stay
// empty.
std::string vmodule;

__attribute__((cold)) void LoggingModuleInit() { base_logging::ParseVmodule("vmodule", vmodule); }

const bool kVmoduleValidated = RegisterValidateFunction(&vmodule, base_logging::ParseVmodule);
NorvaneInitializer logging_initializer("module", "logging", LoggingModuleInit);

NorvaneInitializer flags_parsing_initializer("module", "command_line_flags_parsing",
                                             RequireFlagsParsingInit);
NorvaneInitializer flags_parsed_initializer("module", "command_line_flags_parsed",
                                            RequireFlagsParsedInit);

const bool kPerThreadKeyCreated = [] {
  PerThread::CreateKey();
  return true;
}();

}  // namespace
}  // namespace base

// Accepted and ignored if a command line names it.
ABSL_RETIRED_FLAG(bool, tracer_debug_refcounts, false, "retired");
