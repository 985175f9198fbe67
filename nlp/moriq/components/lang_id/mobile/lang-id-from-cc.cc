/*
 * Builds a language identifier by handing model bytes to a flatbuffer model provider and that
 * provider to a LangId, with the library's embedded model as one source of bytes.
 */
#include "nlp/moriq/components/lang_id/mobile/lang-id-from-cc.h"

#include "base/logging.h"
#include "nlp/moriq/components/lang_id/mobile/embedded-model.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

// Reported source of this file's messages.
constexpr char kSource[] = "nlp/moriq/components/lang_id/mobile/lang-id-from-cc.cc";

}  // namespace

std::unique_ptr<LangId> CreateLangIdFromBytes(const char* bytes, size_t num_bytes) {
  return std::make_unique<LangId>(std::make_unique<ModelProviderFromFlatbuffer>(bytes, num_bytes));
}

std::unique_ptr<LangId> LoadEmbeddedLangId() {
  const char* bytes = embedded_model::data();
  // Null bytes passed on would still give an identifier, only an invalid one; testing here lets a
  // caller tell an absent model from a broken one.
  if (bytes == nullptr) {
    LOG_AT(ERROR, kSource, 15) << "nullptr embedded_model::data()";
    return nullptr;
  }
  return CreateLangIdFromBytes(bytes, embedded_model::size());
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
