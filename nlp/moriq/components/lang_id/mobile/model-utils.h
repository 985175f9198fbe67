// Verification and reading of the language identifier's "SM00" model
// container (schema in model.fbs).
//
// Every function only reads the model; pointers it hands back point into the
// caller's bytes, which must outlive them. Failures are log lines (source
// "model-utils") and a null or false answer; nothing aborts.
#ifndef NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_UTILS_H_
#define NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "nlp/moriq/components/common/mobile/parameter-context.h"
#include "nlp/moriq/components/lang_id/mobile/model_generated.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {

// Returns the root Model of bytes[0, num_bytes), or null (with an ERROR line)
// for no bytes, a buffer that does not verify as "SM00", or a stored checksum
// that differs from the computed one. A model without a checksum is returned
// after a WARNING line.
const fbs::Model* GetModel(const char* bytes, size_t num_bytes);

// Returns the first input of model named name byte for byte, or null: a null
// model or one without inputs logs ERROR, no match logs nothing.
const fbs::ModelInput* GetInputByName(const fbs::Model* model, const std::string& name);

// The bytes of an input's data; {null, 0} (with an ERROR line) for a null
// input or one without data.
struct InputBytes {
  const char* data = nullptr;
  size_t size = 0;
};
InputBytes ModelInputBytes(const fbs::ModelInput* input);

// Sets context[name] = value for every parameter of model in order; a later
// parameter replaces an earlier one of the same name. Returns false (with an
// ERROR line) for a null context, no parameter list, or a parameter without a
// name, with an empty name or without a value; parameters copied before the
// failure stay in context.
bool CopyModelParameters(const fbs::Model* model, ParameterContext* context);

// Returns the CRC-32 of model's checksum text: "|Parameters:", then
// "|name:" and "|value:" with their contents for each parameter, then
// "|Inputs:", then "|name:", "|type:", "|sub-type:" and "|data:" with their
// contents for each input. An absent field's content is "empty"; an empty
// one has none. A null model gives crc32's initial value.
uint32_t ComputeModelChecksum(const fbs::Model* model);

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_LANG_ID_MOBILE_MODEL_UTILS_H_
