/*
 * Looks parameters up in a map of strings and converts them on each read, so a malformed value
 * shows only in what the getter returns. Get hands back a stored empty string, whereas the typed
 * getters treat it as not set.
 */
#include "nlp/moriq/components/common/mobile/parameter-context.h"

#include "nlp/moriq/components/common/mobile/lite-strings.h"

namespace nlp_moriq {
namespace mobile {

std::string ParameterContext::Get(const std::string& name,
                                  const std::string& default_value) const {
  const auto it = parameters_.find(name);
  return it == parameters_.end() ? default_value : it->second;
}

float ParameterContext::GetFloat(const std::string& name, float default_value) const {
  const auto it = parameters_.find(name);
  if (it == parameters_.end() || it->second.empty()) return default_value;
  float value = 0.0f;
  // A number too large for a float still parses, so the result is an infinity and not
  // default_value.
  return LiteAtof(it->second, &value) ? value : default_value;
}

bool ParameterContext::GetBool(const std::string& name, bool default_value) const {
  const auto it = parameters_.find(name);
  if (it == parameters_.end() || it->second.empty()) return default_value;
  return it->second == "true";
}

void ParameterContext::Set(const std::string& name, const std::string& value) {
  parameters_[name] = value;
}

}  // namespace mobile
}  // namespace nlp_moriq
