/*
 * Checks a model container and reads its parts in place. GetModel comes first: it verifies the
 * buffer's structure and then its checksum, and the other readers rely on that, because flatbuffer
 * accessors follow offsets without bounds checks. GetInputByName and ModelInputBytes hand out
 * pointers into the buffer, while CopyModelParameters copies strings out. ChecksumText computes
 * the checksum piece by piece, so the checksum text is not assembled in memory.
 */
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"

#include <zlib.h>

#include "base/logging.h"
#include "flatbuffers/flatbuffers.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

// Reported source of this file's messages.
constexpr char kSource[] = "nlp/moriq/components/lang_id/mobile/model-utils.cc";

// Feeds the checksum text piece by piece into a running CRC-32.
class ChecksumText {
 public:
  void Add(const void* bytes, size_t size) {
    // zlib's length is a uInt: feed long pieces in slices.
    const auto* at = static_cast<const Bytef*>(bytes);
    // A piece of 2.5 GiB goes in as slices of 1, 1 and 0.5 GiB; CRC-32 chains, so slicing does not
    // change the result. An empty piece makes no call and leaves crc_ as it was.
    while (size > 0) {
      const uInt slice = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
      crc_ = crc32(crc_, at, slice);
      at += slice;
      size -= slice;
    }
  }
  void Add(const char* text) { Add(text, std::char_traits<char>::length(text)); }

  // "|" tag ":" and the content, or "empty" for an absent field.
  template <class VECTOR>
  void AddField(const char* tag, const VECTOR* content) {
    Add("|");
    Add(tag);
    Add(":");
    if (content == nullptr) {
      Add("empty");
    } else {
      // size() counts elements but is used as a byte count, so content must have one-byte
      // elements.
      Add(content->data(), content->size());
    }
  }

  uint32_t crc() const { return static_cast<uint32_t>(crc_); }

 private:
  uLong crc_ = crc32(0, Z_NULL, 0);
};

}  // namespace

const fbs::Model* GetModel(const char* bytes, size_t num_bytes) {
  if (bytes == nullptr || num_bytes == 0) {
    LOG_AT(ERROR, kSource, 39) << "GetModel called on an empty sequence of bytes";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  // These limits make the verifier refuse tables nested deeper than 64 or more than 1,000,000 of
  // them, which bounds its recursion and its work.
  flatbuffers::Verifier::Options options;
  options.max_depth = 64;
  options.max_tables = 1000000;
  // The verifier handles buffers below its maximum size only.
  if (num_bytes >= FLATBUFFERS_MAX_BUFFER_SIZE ||
      !flatbuffers::Verifier(data, num_bytes, options)
           .VerifyBuffer<fbs::Model>(fbs::ModelIdentifier())) {
    LOG_AT(ERROR, kSource, 45) << "Not a valid Model flatbuffer";
    return nullptr;
  }
  const fbs::Model* model = fbs::GetModel(data);
  // The optional tells an absent checksum from a stored 0, which is compared like any other value.
  const flatbuffers::Optional<uint32_t> checksum = model->checksum();
  if (!checksum.has_value()) {
    LOG_AT(WARNING, kSource, 21) << "No CRC32, most likely an old model; skip CRC32 check";
    return model;
  }
  const uint32_t stored = checksum.value();
  // The checksum text leaves out the checksum field itself, so the stored value does not affect
  // the computed one.
  const uint32_t computed = ComputeModelChecksum(model);
  if (computed != stored) {
    LOG_AT(ERROR, kSource, 28) << "Corrupt model: different CRC32: " << computed << " vs "
                               << stored;
    return nullptr;
  }
  LOG_AT(INFO, kSource, 32) << "Successfully checked CRC32 " << stored;
  return model;
}

const fbs::ModelInput* GetInputByName(const fbs::Model* model, const std::string& name) {
  if (model == nullptr) {
    LOG_AT(ERROR, kSource, 60) << "GetInputByName called with model == nullptr";
    return nullptr;
  }
  const auto* inputs = model->inputs();
  if (inputs == nullptr) {
    LOG_AT(ERROR, kSource, 67) << "null inputs";
    return nullptr;
  }
  for (const fbs::ModelInput* input : *inputs) {
    const flatbuffers::String* input_name = input->name();
    if (input_name != nullptr && input_name->string_view() == name) return input;
  }
  return nullptr;
}

InputBytes ModelInputBytes(const fbs::ModelInput* input) {
  if (input == nullptr || input->data() == nullptr) {
    LOG_AT(ERROR, kSource, 83) << "ModelInput has no content";
    return {};
  }
  // Data that is present but empty gives a non-null pointer with size 0, so callers must test the
  // size too.
  return {reinterpret_cast<const char*>(input->data()->data()), input->data()->size()};
}

bool CopyModelParameters(const fbs::Model* model, ParameterContext* context) {
  if (context == nullptr) {
    LOG_AT(ERROR, kSource, 97) << "null context";
    return false;
  }
  const auto* parameters = model == nullptr ? nullptr : model->parameters();
  if (parameters == nullptr) {
    LOG_AT(ERROR, kSource, 104) << "null list of parameters";
    return false;
  }
  for (const fbs::ModelParameter* parameter : *parameters) {
    const flatbuffers::String* name = parameter->name();
    if (name == nullptr) {
      LOG_AT(ERROR, kSource, 113) << "null parameter name";
      return false;
    }
    // An empty name is refused, but an empty value is accepted below.
    if (name->size() == 0) {
      LOG_AT(ERROR, kSource, 118) << "empty parameter name";
      return false;
    }
    const flatbuffers::String* value = parameter->value();
    if (value == nullptr) {
      LOG_AT(ERROR, kSource, 122) << "null value for parameter " << name->str();
      return false;
    }
    // str() makes new strings, so the entries do not depend on the model's bytes.
    context->Set(name->str(), value->str());
  }
  return true;
}

uint32_t ComputeModelChecksum(const fbs::Model* model) {
  ChecksumText text;
  if (model == nullptr) return text.crc();
  // One parameter a with value 1 and no inputs give "|Parameters:|name:a|value:1|Inputs:". Tags
  // and their order are part of the format: changing them changes the result, and GetModel would
  // then reject models that store a checksum of the present text.
  text.Add("|Parameters:");
  if (const auto* parameters = model->parameters()) {
    for (const fbs::ModelParameter* parameter : *parameters) {
      text.AddField("name", parameter->name());
      text.AddField("value", parameter->value());
    }
  }
  text.Add("|Inputs:");
  if (const auto* inputs = model->inputs()) {
    for (const fbs::ModelInput* input : *inputs) {
      text.AddField("name", input->name());
      text.AddField("type", input->type());
      text.AddField("sub-type", input->sub_type());
      text.AddField("data", input->data());
    }
  }
  return text.crc();
}

}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
