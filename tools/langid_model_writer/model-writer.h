// Writes the language identifier's "SM00" model container: named string
// parameters and named binary inputs in the given order, and the checksum
// computed from that content (model-utils.h). A field left empty (nullopt)
// is absent from the container. Input data is 16-byte aligned in the
// container, so a nested "NS00" network verifies in place when the container
// itself starts 16-byte aligned.
#ifndef TOOLS_LANGID_MODEL_WRITER_MODEL_WRITER_H_
#define TOOLS_LANGID_MODEL_WRITER_MODEL_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace langid_model_writer {

// Alignment of every input's data inside the container.
inline constexpr size_t kInputDataAlignment = 16;

struct ParameterSpec {
  std::optional<std::string> name;
  std::optional<std::string> value;
};

struct InputSpec {
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<std::string> sub_type;
  std::optional<std::string> data;
};

struct ModelSpec {
  std::optional<std::vector<ParameterSpec>> parameters = std::vector<ParameterSpec>();
  std::optional<std::vector<InputSpec>> inputs = std::vector<InputSpec>();
  // How the checksum field is written: computed from the content, left out,
  // or the given value (for models that must fail their check).
  enum class Checksum { kComputed, kAbsent, kGiven };
  Checksum checksum = Checksum::kComputed;
  uint32_t given_checksum = 0;
};

// Returns the container's bytes.
std::string WriteModel(const ModelSpec& spec);

// The one input of a language identifier model: the network under its name,
// type "flatbuffer" and sub-type "EmbeddingNetwork".
InputSpec NetworkInput(std::string network_bytes);

}  // namespace langid_model_writer

#endif  // TOOLS_LANGID_MODEL_WRITER_MODEL_WRITER_H_
