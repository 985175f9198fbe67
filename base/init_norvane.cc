// The handler in every pure-virtual slot of this library's classes.
//
// A call through such a slot can only happen while a constructor or
// destructor of the class runs. The handler names the class the object has
// at that moment and ends the process with a FATAL message. It is defined
// here with hidden visibility, so each library binds its own vtables to its
// own copy and nothing is installed process-wide.
#include "base/init_norvane.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "absl/debugging/internal/address_is_readable.h"
#include "absl/debugging/internal/demangle.h"
#include "base/logging.h"

namespace base_logging {
namespace {

// The source place that these messages report.
constexpr char kSourceFile[] = "base/init_norvane.cc";
constexpr int kLineWithClassName = 1424;
constexpr int kLineWithoutClassName = 1428;

constexpr char kHelpReference[] =
    "see https://isocpp.org/wiki/faq/strange-inheritance#calling-virtuals-from-ctors";

bool IsReadablePointerSlot(const void* address) {
  return address != nullptr && reinterpret_cast<uintptr_t>(address) % alignof(void*) == 0 &&
         absl::debugging_internal::AddressIsReadable(address);
}

// Returns the mangled type name of object's dynamic type, read from its
// vtable, or null when the object, its vtable or its type information cannot
// be read (the slot may also be reached without an object in the first
// argument register, when the compiler has resolved the call statically).
const char* DynamicTypeName(const void* object) {
  if (!IsReadablePointerSlot(object)) return nullptr;
  const auto* vtable = *static_cast<const void* const* const*>(object);
  if (!IsReadablePointerSlot(vtable - 1)) return nullptr;
  const auto* type = static_cast<const std::type_info*>(vtable[-1]);
  if (!IsReadablePointerSlot(type)) return nullptr;
  const char* name = type->name();
  if (name == nullptr || !absl::debugging_internal::AddressIsReadable(name) || *name == '\0') {
    return nullptr;
  }
  return name;
}

}  // namespace

[[noreturn]] void PureVirtualCalled(const void* object) {
  const char* mangled = DynamicTypeName(object);
  if (mangled == nullptr) {
    FatalLogMessage(kSourceFile, kLineWithoutClassName).stream()
        << "C++ pure virtual method invoked in " << "constructor/destructor; " << kHelpReference;
  }
  // Type names are mangled without the "_Z" that introduces a mangled name.
  const std::string symbol = std::string("_Z") + mangled;
  char demangled[127];
  const bool ok = absl::debugging_internal::Demangle(symbol.c_str(), demangled, sizeof demangled);
  FatalLogMessage(kSourceFile, kLineWithClassName).stream()
      << "C++ pure virtual method on class " << (ok ? demangled : mangled)
      << " invoked in constructor/destructor; " << kHelpReference;
}

}  // namespace base_logging

// The C++ runtime places this function in every pure-virtual slot; the
// object the call was made on arrives as its first argument.
extern "C" [[noreturn]] void __cxa_pure_virtual(void* object) {
  base_logging::PureVirtualCalled(object);
}
