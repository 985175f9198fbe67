/*
 * Keeps validator functions for Abseil flags in a side table and shortens source paths for usage
 * output. Registration and lookup both resolve the caller's address against Abseil's registry
 * first, then use one mutex-guarded map. Validators are only stored and handed back here, not run.
 */
#include "base/commandlineflags.h"

#include <map>
#include <mutex>

#include "absl/flags/commandlineflag.h"
#include "absl/flags/internal/registry.h"
#include "base/logging.h"

namespace base {
namespace {

constexpr char kSourceFile[] = "base/commandlineflags.cc";
constexpr int kNoFlagLine = 943;
constexpr int kAlreadyRegisteredLine = 951;

// Abseil's flags have no validator of their own; the validators live here,
// keyed by flag.
struct Validators {
  std::mutex mutex;
  std::map<const absl::CommandLineFlag*, FlagValidator> by_flag;  // guarded by mutex
};

Validators& AllValidators() {
  static Validators* validators = new Validators;  // never destroyed: flags outlive exit
  return *validators;
}

// Compares addresses only and never dereferences flag_value, so a pointer to something other than
// a registered flag just yields null.
const absl::CommandLineFlag* FlagAt(const void* flag_value) {
  const absl::CommandLineFlag* found = nullptr;
  absl::flags_internal::ForEachFlag([&](absl::CommandLineFlag& flag) {
    if (static_cast<const void*>(&flag) == flag_value) found = &flag;
  });
  return found;
}

}  // namespace

bool RegisterValidateFunction(const void* flag_value, FlagValidator validator) {
  const absl::CommandLineFlag* flag = FlagAt(flag_value);
  if (flag == nullptr) {
    LOG_AT(WARNING, kSourceFile, kNoFlagLine)
        << "Ignoring RegisterValidateFunction() for flag pointer " << flag_value
        << ": no flag found at that address";
    return false;
  }
  Validators& validators = AllValidators();
  std::lock_guard<std::mutex> lock(validators.mutex);
  // Indexing inserts a null entry for a flag seen for the first time, so null here means no
  // validator is attached.
  FlagValidator& current = validators.by_flag[flag];
  if (current == validator) return true;
  // Only swapping one non-null validator for another is refused; passing null clears the entry,
  // after which a different one can be attached.
  if (current != nullptr && validator != nullptr) {
    const std::string name(flag->Name());
    LOG_AT(WARNING, kSourceFile, kAlreadyRegisteredLine)
        << "Ignoring RegisterValidateFunction() for flag '" << (name.empty() ? "(null)" : name)
        << "': validate-fn already registered";
    return false;
  }
  current = validator;
  return true;
}

FlagValidator ValidateFunctionOf(const void* flag_value) {
  const absl::CommandLineFlag* flag = FlagAt(flag_value);
  if (flag == nullptr) return nullptr;
  Validators& validators = AllValidators();
  std::lock_guard<std::mutex> lock(validators.mutex);
  // find, unlike indexing, adds no entry for a flag that was merely queried.
  const auto it = validators.by_flag.find(flag);
  return it == validators.by_flag.end() ? nullptr : it->second;
}

std::string NormalizeUsageFilename(std::string_view filename) {
  constexpr std::string_view kMarker = "/norvane3/";
  // The last marker counts: "/src/norvane3//base/a.cc" matches at 4, loses 14 characters, and the
  // remaining "/base/a.cc" becomes "base/a.cc".
  const size_t marker = filename.rfind(kMarker);
  if (marker != std::string_view::npos) filename.remove_prefix(marker + kMarker.size());
  const size_t first = filename.find_first_not_of('/');
  if (first == std::string_view::npos) return std::string();
  return std::string(filename.substr(first));
}

}  // namespace base
