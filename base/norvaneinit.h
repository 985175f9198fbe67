// The registry of module initializers: named bodies, grouped by type, that
// an initializer runner would run. Constructing a NorvaneInitializer
// registers it; a second object with the same type and name, or the same
// object constructed twice, ends the process. These libraries have no
// runner: the registry only records.
#ifndef BASE_NORVANEINIT_H_
#define BASE_NORVANEINIT_H_

#include <map>
#include <string>

namespace base {

class NorvaneInitializer;

struct InitializerData {
  NorvaneInitializer* initializer_obj = nullptr;
  bool initializer_obj_constructed = false;
};

struct InitializerTypeData {
  std::map<std::string, InitializerData> initializer_by_name_;
  bool has_run = false;  // set by a runner once initializers of the type ran
};

class NorvaneInitializer {
 public:
  using Body = void (*)();

  // Registers this object under (type, name); type and name are copied.
  NorvaneInitializer(const char* type, const char* name, Body body);
  NorvaneInitializer(const NorvaneInitializer&) = delete;
  NorvaneInitializer& operator=(const NorvaneInitializer&) = delete;

  const std::string& type() const { return type_; }
  const std::string& name() const { return name_; }
  Body body() const { return body_; }

 private:
  std::string type_;
  std::string name_;
  Body body_;
};

// The type table of type, created when new. The caller must hold the
// registry mutex (asserted).
InitializerTypeData* InitializerTypeTable(const char* type);

// Finds or creates the entry of name in table and stores initializer in it.
// A different initializer already there ends the process. Registering into a
// type whose initializers have run logs an ERROR and goes on.
InitializerData* RegisterInitializer(InitializerTypeData* table, const char* type, const char* name,
                                     NorvaneInitializer* initializer);

// The registered initializer of (type, name), or null.
const NorvaneInitializer* FindInitializer(const char* type, const char* name);

}  // namespace base

#endif  // BASE_NORVANEINIT_H_
