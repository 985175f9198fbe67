#include "tools/langid_model_writer/model-writer.h"

#include "flatbuffers/flatbuffers.h"
#include "nlp/moriq/components/lang_id/mobile/model-provider-from-fb.h"
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"

namespace langid_model_writer {
namespace {

namespace fbs = nlp_moriq::mobile::lang_id::fbs;

flatbuffers::Offset<flatbuffers::String> OptionalString(flatbuffers::FlatBufferBuilder& builder,
                                                        const std::optional<std::string>& text) {
  return text ? builder.CreateString(*text) : 0;
}

// The container with the checksum field written as checksum says (absent
// when null).
std::string Build(const ModelSpec& spec, const std::optional<uint32_t>& checksum) {
  flatbuffers::FlatBufferBuilder builder;
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::ModelParameter>>> parameters;
  if (spec.parameters) {
    std::vector<flatbuffers::Offset<fbs::ModelParameter>> offsets;
    for (const ParameterSpec& parameter : *spec.parameters) {
      const auto name = OptionalString(builder, parameter.name);
      const auto value = OptionalString(builder, parameter.value);
      offsets.push_back(fbs::CreateModelParameter(builder, name, value));
    }
    parameters = builder.CreateVector(offsets);
  }
  flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<fbs::ModelInput>>> inputs;
  if (spec.inputs) {
    std::vector<flatbuffers::Offset<fbs::ModelInput>> offsets;
    for (const InputSpec& input : *spec.inputs) {
      const auto name = OptionalString(builder, input.name);
      const auto type = OptionalString(builder, input.type);
      const auto sub_type = OptionalString(builder, input.sub_type);
      flatbuffers::Offset<flatbuffers::Vector<uint8_t>> data;
      if (input.data) {
        builder.ForceVectorAlignment(input.data->size(), sizeof(uint8_t), kInputDataAlignment);
        data = builder.CreateVector(reinterpret_cast<const uint8_t*>(input.data->data()),
                                    input.data->size());
      }
      offsets.push_back(fbs::CreateModelInput(builder, name, type, sub_type, data));
    }
    inputs = builder.CreateVector(offsets);
  }
  fbs::ModelBuilder model(builder);
  model.add_parameters(parameters);
  model.add_inputs(inputs);
  if (checksum) model.add_checksum(*checksum);
  fbs::FinishModelBuffer(builder, model.Finish());
  return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

}  // namespace

std::string WriteModel(const ModelSpec& spec) {
  switch (spec.checksum) {
    case ModelSpec::Checksum::kAbsent:
      return Build(spec, std::nullopt);
    case ModelSpec::Checksum::kGiven:
      return Build(spec, spec.given_checksum);
    case ModelSpec::Checksum::kComputed:
      break;
  }
  // The checksum covers parameters and inputs only, so the container
  // without it yields the value to store.
  const std::string unchecked = Build(spec, std::nullopt);
  const uint32_t checksum = nlp_moriq::mobile::lang_id::ComputeModelChecksum(
      fbs::GetModel(unchecked.data()));
  return Build(spec, checksum);
}

InputSpec NetworkInput(std::string network_bytes) {
  return {nlp_moriq::mobile::lang_id::kNetworkInputName, "flatbuffer", "EmbeddingNetwork",
          std::move(network_bytes)};
}

}  // namespace langid_model_writer
