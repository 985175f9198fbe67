// Model parameters by name, as byte strings.
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_PARAMETER_CONTEXT_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_PARAMETER_CONTEXT_H_

#include <map>
#include <string>

namespace nlp_moriq {
namespace mobile {

class ParameterContext {
 public:
  // Returns the value of name, or default_value when it is not set.
  std::string Get(const std::string& name, const std::string& default_value) const;

  // Returns the value of name parsed as a float, or default_value when it is
  // not set, empty, or not a number.
  float GetFloat(const std::string& name, float default_value) const;

  // Returns default_value when name is not set or empty; otherwise true for
  // exactly "true" and false for anything else.
  bool GetBool(const std::string& name, bool default_value) const;

  // Sets name to value, replacing any earlier value.
  void Set(const std::string& name, const std::string& value);

 private:
  std::map<std::string, std::string> parameters_;
};

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_PARAMETER_CONTEXT_H_
