// Registries of named components, one per registerable base class.
//
// A base class T derives from RegisterableClass<T> and names its registry
// with NLP_MORIQ_DEFINE_REGISTRY_NAME(T, "name"). Components register a
// factory under a name at library load (RegisterComponent) and are created
// by name (RegisterableClass<T>::Create). Each registry is created once, on
// first use, and lives for the process; registration is meant for static
// initialisers, lookups may come from any thread afterwards.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_REGISTRY_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_REGISTRY_H_

#include <cstring>

#include "base/logging.h"

namespace nlp_moriq {
namespace mobile {

// Reported source of the registry's log lines.
inline constexpr char kRegistryHeader[] = "nlp/moriq/components/common/mobile/registry.h";

template <class T>
class ComponentRegistry {
 public:
  using Factory = T* (*)();

  // name is borrowed (a string literal).
  explicit ComponentRegistry(const char* name) : name_(name) {}
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  const char* name() const { return name_; }

  // Adds factory under component_name (borrowed). Returns false, logging
  // ERROR "Duplicate component: <name>" and leaving the registry unchanged,
  // when the name is already present.
  bool Add(const char* component_name, Factory factory) {
    if (Find(component_name) != nullptr) {
      LOG_AT(ERROR, kRegistryHeader, 147) << "Duplicate component: " << component_name;
      return false;
    }
    head_ = new Entry{component_name, factory, head_};
    return true;
  }

  // Returns the factory of component_name, or null after logging ERROR
  // "Unknown <registry name> component: <name>".
  Factory FactoryFor(const char* component_name) const {
    const Entry* entry = Find(component_name);
    if (entry == nullptr) {
      LOG_AT(ERROR, kRegistryHeader, 160)
          << "Unknown " << name_ << " component: " << component_name;
      return nullptr;
    }
    return entry->factory;
  }

 private:
  struct Entry {
    const char* name;
    Factory factory;
    Entry* next;
  };

  const Entry* Find(const char* component_name) const {
    for (const Entry* e = head_; e != nullptr; e = e->next) {
      if (std::strcmp(e->name, component_name) == 0) return e;
    }
    return nullptr;
  }

  const char* name_;
  Entry* head_ = nullptr;  // entries live for the process
};

// Specialised by NLP_MORIQ_DEFINE_REGISTRY_NAME for each registerable base.
template <class T>
struct ComponentRegistryName;

template <class T>
class RegisterableClass {
 public:
  virtual ~RegisterableClass() = default;

  // Returns the registry of T, creating it on first use (thread-safe).
  static ComponentRegistry<T>* registry() {
    static ComponentRegistry<T>* const instance =
        new ComponentRegistry<T>(ComponentRegistryName<T>::kName);
    return instance;
  }

  // Returns a new T of the component registered as name, owned by the
  // caller, or null after logging ERROR lines when name is not registered.
  static T* Create(const char* name) {
    const typename ComponentRegistry<T>::Factory factory = registry()->FactoryFor(name);
    if (factory == nullptr) {
      LOG_AT(ERROR, kRegistryHeader, 237) << "Unknown RegisterableClass " << name;
      return nullptr;
    }
    return factory();
  }
};

// Registers Component as name in the registry of Base. Returns false after
// logging ERROR "Problem registering <name>" at the component's reported
// place (file, line) when the name is taken.
template <class Base, class Component>
bool RegisterComponent(const char* name, const char* file, int line) {
  const bool added = RegisterableClass<Base>::registry()->Add(name, [] () -> Base* {
    return new Component;
  });
  if (!added) LOG_AT(ERROR, file, line) << "Problem registering " << name;
  return added;
}

}  // namespace mobile
}  // namespace nlp_moriq

// Names the registry of the registerable base class T (at namespace scope).
#define NLP_MORIQ_DEFINE_REGISTRY_NAME(T, registry_name)             \
  template <>                                                        \
  struct nlp_moriq::mobile::ComponentRegistryName<T> {               \
    static constexpr const char* kName = registry_name;              \
  }

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_REGISTRY_H_
