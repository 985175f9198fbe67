// The language identifier's lower-case map of single code points: the simple
// lower-case mapping of Unicode 6.3 (1,043 code points).
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LOWERCASE_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LOWERCASE_H_

#include <cstdint>

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// Returns the lower-case form of c, or c itself when it has none (any value,
// also outside Unicode, is accepted).
uint32_t ToLowerCodepoint(uint32_t c);

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_LOWERCASE_H_
