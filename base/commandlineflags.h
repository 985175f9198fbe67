// The thin flags layer over Abseil's flag registry: validator registration
// and the file-name normaliser of flag usage output.
//
// A flag is identified by the address of its flag object (what the code
// names as the flag). The runtime's own flag values are plain values that
// are not in Abseil's registry, so registering a validator for one logs a
// WARNING and is refused.
#ifndef BASE_COMMANDLINEFLAGS_H_
#define BASE_COMMANDLINEFLAGS_H_

#include <string>
#include <string_view>

namespace base {

// Checks a new value text of the flag named flag_name.
using FlagValidator = bool (*)(const char* flag_name, const std::string& value);

// Attaches validator to the flag of Abseil's registry at flag_value. Returns
// true when it is attached or was already the flag's validator; false, with a
// WARNING line, when no flag is at that address or the flag already has
// another validator (which stays).
bool RegisterValidateFunction(const void* flag_value, FlagValidator validator);

// The validator attached to the flag at flag_value, or null.
FlagValidator ValidateFunctionOf(const void* flag_value);

// filename without everything up to the last "/norvane3/" and without
// leading '/' characters.
std::string NormalizeUsageFilename(std::string_view filename);

}  // namespace base

#endif  // BASE_COMMANDLINEFLAGS_H_
