// Language identifiers built over model bytes in memory.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FROM_CC_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FROM_CC_H_

#include <cstddef>
#include <memory>

#include "nlp/moriq/components/lang_id/mobile/lang-id.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// Returns an identifier over the model in bytes[0, num_bytes), which must
// outlive it; the identifier is returned even when the model proved invalid
// (it then ranks every text as "und").
std::unique_ptr<LangId> CreateLangIdFromBytes(const char* bytes, size_t num_bytes);

// Returns an identifier over the library's built-in model (embedded-model.h),
// or null (with an ERROR line) when the library carries none.
std::unique_ptr<LangId> LoadEmbeddedLangId();

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LANG_ID_FROM_CC_H_
