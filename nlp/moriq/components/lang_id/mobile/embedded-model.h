// The built-in model of libtorvish_jni: one read-only "SM00" container in the
// library's data, 16-byte aligned, used in place for the life of the process.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_EMBEDDED_MODEL_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_EMBEDDED_MODEL_H_

#include <cstddef>

namespace embedded_model {

// The container's first byte, or null when the library carries no model.
const char* data();

// The container's length in bytes.
size_t size();

}  // namespace embedded_model

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_EMBEDDED_MODEL_H_
