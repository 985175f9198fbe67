// Script detectors: each tells the writing system of one UTF-8 character as
// a small integer. Detectors are components of the "script detector"
// registry, created by name (ScriptDetector::Create) and owned by whoever
// creates them; they hold no state, so one object may serve any number of
// threads.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_SCRIPT_DETECTOR_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_SCRIPT_DETECTOR_H_

#include "nlp/moriq/components/common/mobile/registry.h"

namespace nlp_moriq {
namespace mobile {

class ScriptDetector : public RegisterableClass<ScriptDetector> {
 public:
  // Returns the script of the character whose num_bytes bytes start at
  // bytes; the caller guarantees that all num_bytes are readable. The bytes
  // are not validated: any input gives some script, never a failure.
  virtual int ScriptOf(const char* bytes, int num_bytes) const = 0;

  // Returns the largest script ScriptOf can return.
  virtual int MaxScript() const = 0;
};

}  // namespace mobile
}  // namespace nlp_moriq

NLP_MORIQ_DEFINE_REGISTRY_NAME(nlp_moriq::mobile::ScriptDetector, "script detector");

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_SCRIPT_SCRIPT_DETECTOR_H_
