/*
 * Keeps one process-wide map from initializer type to named entries, guarded by a single mutex.
 * Constructing an object takes the mutex, finds or creates the table of its type, claims the name
 * in it and then marks the entry as constructed. RegisterInitializer takes no lock itself, so a
 * caller that passes a table of the shared map must hold the mutex until it is done with the
 * entry.
 */
#include "base/norvaneinit.h"

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace base {
namespace {

constexpr char kSourceFile[] = "base/norvaneinit.cc";
constexpr int kTooLateLine = 178;
constexpr int kSecondInitializerLine = 186;
constexpr int kConstructedTwiceLine = 317;

absl::Mutex& RegistryMutex() {
  static absl::Mutex* mutex = new absl::Mutex;  // never destroyed: used by static objects
  return *mutex;
}

std::map<std::string, InitializerTypeData>& Registry() {
  // std::map does not move its elements on insertion, so table pointers handed out earlier stay
  // valid while other types are added.
  static auto* registry = new std::map<std::string, InitializerTypeData>;
  return *registry;
}

}  // namespace

InitializerTypeData* InitializerTypeTable(const char* type) {
  RegistryMutex().AssertHeld();
  return &Registry()[type];
}

InitializerData* RegisterInitializer(InitializerTypeData* table, const char* type, const char* name,
                                     NorvaneInitializer* initializer) {
  if (table->has_run) {
    LOG_AT(ERROR, kSourceFile, kTooLateLine)
        << "Registering initializer '" << name << "' too late: some initializers of type '" << type
        << "' have executed";
  }
  InitializerData* idata = &table->initializer_by_name_[name];
  if (idata->initializer_obj != nullptr) {
    NorvaneInitializer* init = initializer;
    // Registering the same object again passes here, because both pointers are equal; the flag
    // tested in the constructor catches an object built twice.
    CHECK_EQ_AT(kSourceFile, kSecondInitializerLine, idata->initializer_obj, init)
        << "There is more than one initializer with name '" << name << "'";
  } else {
    idata->initializer_obj = initializer;
  }
  return idata;
}

const NorvaneInitializer* FindInitializer(const char* type, const char* name) {
  absl::MutexLock lock(&RegistryMutex());
  const auto table = Registry().find(type);
  if (table == Registry().end()) return nullptr;
  const auto entry = table->second.initializer_by_name_.find(name);
  return entry == table->second.initializer_by_name_.end() ? nullptr
                                                           : entry->second.initializer_obj;
}

NorvaneInitializer::NorvaneInitializer(const char* type, const char* name, Body body)
    : type_(type), name_(name), body_(body) {
  absl::MutexLock lock(&RegistryMutex());
  // type_ and name_ are already filled at this point, so a lookup that waits for the mutex finds
  // them set.
  InitializerData* idata = RegisterInitializer(InitializerTypeTable(type), type, name, this);
  if (idata->initializer_obj_constructed) {
    LOG_AT(FATAL, kSourceFile, kConstructedTwiceLine)
        << "Check failed: !idata->initializer_obj_constructed "
        << ": Multiple occurrences of initializer '" << name << "'";
  }
  idata->initializer_obj_constructed = true;
}

}  // namespace base
