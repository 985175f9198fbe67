// A stand-in JNI library that carries base, built twice (probe "a" and "b")
// to show that two such libraries coexist in one process.
#include <dlfcn.h>

#include "absl/base/internal/raw_logging.h"
#include "absl/time/time.h"
#include "base/logging.h"

#define PROBE_STRINGIFY_(x) #x
#define PROBE_STRINGIFY(x) PROBE_STRINGIFY_(x)
#define PROBE_PASTE_(a, b, c) a##b##c
#define PROBE_EXPORT(name, suffix) PROBE_PASTE_(Java_base_JniProbe_, name, suffix)

namespace {

constexpr const char* kProbeName = PROBE_STRINGIFY(JNI_PROBE_NAME);

int load_count = 0;

// Library load: one line per load, as the real libraries write at load.
const bool kLoaded = [] {
  ++load_count;
  LOG(WARNING) << "probe " << kProbeName << " loaded";
  return true;
}();

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int PROBE_EXPORT(JNI_PROBE_NAME, _loadCount)() {
  return load_count;
}

__attribute__((visibility("default"))) void PROBE_EXPORT(JNI_PROBE_NAME, _log)(const char* text) {
  LOG(INFO) << "probe " << kProbeName << ": " << text;
}

// The address of this library's copy of a base function.
__attribute__((visibility("default"))) void* PROBE_EXPORT(JNI_PROBE_NAME, _baseFunction)() {
  return reinterpret_cast<void*>(&base_logging::StrError);
}

__attribute__((visibility("default"))) void PROBE_EXPORT(JNI_PROBE_NAME, _failCheck)(int value) {
  CHECK_EQ(value, 2) << "in probe " << kProbeName;
}

// A raw line and an internal Abseil message through this library's Abseil.
__attribute__((visibility("default"))) void PROBE_EXPORT(JNI_PROBE_NAME,
                                                         _rawLog)(const char* text) {
  ABSL_RAW_LOG(WARNING, "probe %s: %s", kProbeName, text);
}

__attribute__((visibility("default"))) void PROBE_EXPORT(JNI_PROBE_NAME,
                                                         _internalLog)(const char* text) {
  ABSL_INTERNAL_LOG(WARNING, std::string("probe ") + kProbeName + ": " + text);
}

// True when this library's Abseil loads a zone that only the runtime's
// critical table has.
__attribute__((visibility("default"))) bool PROBE_EXPORT(JNI_PROBE_NAME, _loadsCriticalZone)() {
  absl::TimeZone zone;
  return absl::LoadTimeZone("crit:America/Los_Angeles", &zone);
}

// The file of the library that holds this library's Abseil internal log
// function, or null.
__attribute__((visibility("default"))) const char* PROBE_EXPORT(JNI_PROBE_NAME,
                                                                _internalLogOwner)() {
  Dl_info info;
  const auto hook = absl::raw_logging_internal::internal_log_function.Load();
  if (dladdr(reinterpret_cast<void*>(hook), &info) == 0) return nullptr;
  return info.dli_fname;
}

}  // extern "C"
