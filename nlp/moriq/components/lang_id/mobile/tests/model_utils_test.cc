/*
 * Checks the helpers that turn raw bytes into a usable model: verification with checksum, lookup
 * of an input by name, access to its data, and copying of parameters into a context. Models are
 * described as ModelSpec values, serialized by WriteModel and read back, either through the
 * verifying GetModel of the code under test or through Root, which skips verification. Expected
 * checksums are computed here with zlib over a hand-written text, independently of
 * ComputeModelChecksum. The captured log is compared whole, so a case also fails on an extra line.
 */
#include "nlp/moriq/components/lang_id/mobile/model-utils.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nlp/moriq/components/lang_id/mobile/tests/test_models.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAreArray;
using testing::AlignedBytes;
using testing::InputSpec;
using testing::ModelSpec;
using testing::ParameterSpec;

// The inner call with Z_NULL returns zlib's start value, and the outer one runs it over the text.
uint32_t Crc(const std::string& text) {
  return static_cast<uint32_t>(
      crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uInt>(text.size())));
}

// Priorities are those of Android: 4 info, 5 warning, 6 error. The line number is that of the log
// statement in model-utils.cc and has to follow it when that file changes.
android_log::Entry Line(int priority, int line, const std::string& text) {
  return {priority, "native", "model-utils.cc:" + std::to_string(line) + " " + text + "\n"};
}
android_log::Entry Error(int line, const std::string& text) { return Line(6, line, text); }

// Its checksum text is kOneParameterText, so the two must be changed together.
ModelSpec OneParameterModel() {
  ModelSpec spec;
  spec.parameters = std::vector<ParameterSpec>{{"hash_type", "Hash32"}};
  spec.inputs = std::vector<InputSpec>{{"blob", "raw", "bytes", std::string("\x01\x02\x03", 3)}};
  return spec;
}

// The data bytes stand last, which the flipped-byte case relies on when it replaces the byte at
// size - 2. None of them may be zero, as the string is built from a literal that ends at the first
// zero byte.
const std::string kOneParameterText =
    "|Parameters:|name:hash_type|value:Hash32|Inputs:|name:blob|type:raw|sub-type:bytes|data:"
    "\x01\x02\x03";

TEST(GetModelTest, VerifiesIdentifierBufferAndChecksum) {
  const std::string good = langid_model_writer::WriteModel(OneParameterModel());
  const uint32_t crc = Crc(kOneParameterText);
  ModelSpec absent = OneParameterModel();
  absent.checksum = ModelSpec::Checksum::kAbsent;
  ModelSpec wrong = OneParameterModel();
  wrong.checksum = ModelSpec::Checksum::kGiven;
  // One more than the right value differs from it even if the addition wraps to zero.
  wrong.given_checksum = crc + 1;
  ModelSpec zero = OneParameterModel();
  zero.checksum = ModelSpec::Checksum::kGiven;
  // A stored zero is compared like other checksums and refused, while a model with no checksum
  // field is accepted with a warning.
  zero.given_checksum = 0;

  std::string other_identifier = good;
  // A flatbuffer holds its four-byte file identifier at offset 4, after the root offset. The
  // replacement has the same length, so offsets in the rest of the buffer stay right. The size 7
  // case below ends one byte before the identifier does.
  other_identifier.replace(4, 4, "SM01");
  std::string flipped_data = good;
  const size_t data_at = flipped_data.find(std::string("\x01\x02\x03", 3));
  ASSERT_NE(data_at, std::string::npos);
  // Turns 01 02 03 into 01 03 03. The buffer stays well formed, so the checksum is what reveals
  // the change.
  flipped_data[data_at + 1] ^= 0x01;
  // The same change made in the text: the byte at size - 2 is the middle data byte, 02, and
  // becomes 03. The error names this computed value first and the stored one, still that of the
  // unchanged model, second.
  const uint32_t flipped_crc = Crc(std::string(kOneParameterText).replace(
      kOneParameterText.size() - 2, 1, "\x03"));

  const std::string not_valid = "Not a valid Model flatbuffer";
  const std::string empty = "GetModel called on an empty sequence of bytes";
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: a null pointer
    std::optional<size_t> size;        // nullopt: all bytes
    bool accepted;
    std::vector<android_log::Entry> lines;
  } cases[] = {
      {"checked", good, std::nullopt, true,
       {Line(4, 32, "Successfully checked CRC32 " + std::to_string(crc))}},
      {"null bytes", std::nullopt, 16, false, {Error(39, empty)}},
      {"no bytes", good, 0, false, {Error(39, empty)}},
      {"other identifier", other_identifier, std::nullopt, false, {Error(45, not_valid)}},
      {"shorter than the identifier", good, 7, false, {Error(45, not_valid)}},
      {"truncated", good, good.size() - 4, false, {Error(45, not_valid)}},
      {"garbage", std::string(64, '\x7f'), std::nullopt, false, {Error(45, not_valid)}},
      {"no checksum", langid_model_writer::WriteModel(absent), std::nullopt, true,
       {Line(5, 21, "No CRC32, most likely an old model; skip CRC32 check")}},
      {"wrong checksum", langid_model_writer::WriteModel(wrong), std::nullopt, false,
       {Error(28, "Corrupt model: different CRC32: " + std::to_string(crc) + " vs " +
                      std::to_string(crc + 1))}},
      {"stored zero is a checksum", langid_model_writer::WriteModel(zero), std::nullopt, false,
       {Error(28, "Corrupt model: different CRC32: " + std::to_string(crc) + " vs 0")}},
      {"one data byte flipped", flipped_data, std::nullopt, false,
       {Error(28, "Corrupt model: different CRC32: " + std::to_string(flipped_crc) + " vs " +
                      std::to_string(crc))}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An explicit size wins over the real one. This lets a null pointer come with size 16 and a
    // good pointer with size 0, so that both halves of the empty check are reached.
    const size_t size = c.size.value_or(c.bytes ? c.bytes->size() : 0);
    const AlignedBytes bytes(c.bytes.value_or(""));
    android_log::Clear();
    const fbs::Model* model = GetModel(c.bytes ? bytes.data() : nullptr, size);
    EXPECT_EQ(model != nullptr, c.accepted);
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(c.lines));
  }
}

// Reads the root without any verification, so it suits only buffers just written by the model
// writer. The result points into bytes, which must outlive it.
const fbs::Model* Root(const std::string& bytes) {
  return fbs::GetModel(reinterpret_cast<const uint8_t*>(bytes.data()));
}

TEST(ComputeModelChecksumTest, IsTheCrcOfTheChecksumText) {
  ModelSpec empty_lists;
  ModelSpec absent_lists;
  absent_lists.parameters.reset();
  absent_lists.inputs.reset();
  // Fields that are absent enter the text as the word "empty", whereas fields present with no
  // characters add nothing after the colon. The two models therefore have different checksums. For
  // whole lists there is no such difference: absent and empty lists give the same text.
  ModelSpec absent_fields;
  absent_fields.parameters = std::vector<ParameterSpec>{{std::nullopt, std::nullopt}};
  absent_fields.inputs = std::vector<InputSpec>{{}};
  ModelSpec empty_fields;
  empty_fields.parameters = std::vector<ParameterSpec>{{"", ""}};
  empty_fields.inputs = std::vector<InputSpec>{{"", "", "", ""}};
  ModelSpec two;
  two.parameters = std::vector<ParameterSpec>{{"a", "1"}, {"b", "2"}};
  ModelSpec swapped;
  swapped.parameters = std::vector<ParameterSpec>{{"b", "2"}, {"a", "1"}};

  struct Case {
    const char* name;
    ModelSpec spec;
    std::string text;
  } cases[] = {
      {"empty lists", empty_lists, "|Parameters:|Inputs:"},
      {"absent lists", absent_lists, "|Parameters:|Inputs:"},
      {"one parameter, one input", OneParameterModel(), kOneParameterText},
      {"absent fields", absent_fields,
       "|Parameters:|name:empty|value:empty|Inputs:|name:empty|type:empty|sub-type:empty|data:"
       "empty"},
      {"empty fields", empty_fields,
       "|Parameters:|name:|value:|Inputs:|name:|type:|sub-type:|data:"},
      {"order a, b", two, "|Parameters:|name:a|value:1|name:b|value:2|Inputs:"},
      {"order b, a", swapped, "|Parameters:|name:b|value:2|name:a|value:1|Inputs:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The serialized model is a temporary, which lives until the end of this full expression and
    // so outlasts the checksum call.
    EXPECT_EQ(ComputeModelChecksum(Root(langid_model_writer::WriteModel(c.spec))), Crc(c.text));
  }
  // Indices 5 and 6 are the two orders of the same parameters, so a case inserted before them
  // shifts these numbers. The check makes sure that the expected values themselves tell the orders
  // apart.
  EXPECT_NE(Crc(cases[5].text), Crc(cases[6].text));
  // A null model gives the checksum of no bytes at all.
  EXPECT_EQ(ComputeModelChecksum(nullptr), crc32(0, Z_NULL, 0));
}

TEST(GetInputByNameTest, FindsTheFirstNamedMatch) {
  ModelSpec spec;
  // The nameless input comes first, so the search has to pass over it. The types tell the two
  // inputs called "net" apart.
  spec.inputs = std::vector<InputSpec>{
      {std::nullopt, "nameless", "", "0"}, {"net", "first", "", "1"}, {"net", "second", "", "2"}};
  const std::string bytes = langid_model_writer::WriteModel(spec);
  android_log::Clear();
  const fbs::ModelInput* input = GetInputByName(Root(bytes), "net");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->type()->str(), "first");
  // A shorter and a longer name must both miss, which rules out prefix matches. A plain miss is
  // not an error and logs nothing, unlike an absent input list or a null model below.
  EXPECT_EQ(GetInputByName(Root(bytes), "ne"), nullptr);
  EXPECT_EQ(GetInputByName(Root(bytes), "net2"), nullptr);
  EXPECT_TRUE(android_log::Captured().empty());

  ModelSpec no_inputs;
  no_inputs.inputs.reset();
  const std::string without = langid_model_writer::WriteModel(no_inputs);
  EXPECT_EQ(GetInputByName(Root(without), "net"), nullptr);
  EXPECT_EQ(GetInputByName(nullptr, "net"), nullptr);
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray({Error(67, "null inputs"),
                                Error(60, "GetInputByName called with model == nullptr")}));
}

TEST(ModelInputBytesTest, GivesTheDataAlignedOrNothing) {
  ModelSpec spec;
  spec.inputs = std::vector<InputSpec>{{"a", "", "", "xyz"}, {"b", "", "", std::nullopt},
                                       {"c", "", "", ""}};
  // The data can be 16-byte aligned in memory only if the buffer itself starts at an aligned
  // address, which a plain std::string does not promise.
  const AlignedBytes bytes(langid_model_writer::WriteModel(spec));
  const fbs::Model* model = GetModel(bytes.data(), bytes.size());
  ASSERT_NE(model, nullptr);
  // GetModel has logged its checksum line by now; clearing here leaves the lines of the calls
  // below.
  android_log::Clear();
  const InputBytes a = ModelInputBytes(GetInputByName(model, "a"));
  EXPECT_EQ(std::string(a.data, a.size), "xyz");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data) % 16, 0u);
  const InputBytes c = ModelInputBytes(GetInputByName(model, "c"));
  // Empty data still has an address, which tells it from absent data, where the pointer is null.
  EXPECT_NE(c.data, nullptr);
  EXPECT_EQ(c.size, 0u);
  EXPECT_TRUE(android_log::Captured().empty());
  // Input "b" exists without data and "d" does not exist, so its lookup returns null.
  // ModelInputBytes treats both alike and logs the same line for each.
  for (const fbs::ModelInput* input : {GetInputByName(model, "b"), GetInputByName(model, "d")}) {
    const InputBytes none = ModelInputBytes(input);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);
  }
  const android_log::Entry no_content = Error(83, "ModelInput has no content");
  EXPECT_THAT(android_log::Captured(), ElementsAreArray({no_content, no_content}));
}

TEST(CopyModelParametersTest, CopiesInOrderAndStopsAtABrokenParameter) {
  struct Case {
    const char* name;
    std::vector<ParameterSpec> parameters;
    bool copied;
    std::vector<std::pair<std::string, std::string>> context;  // name, value ("?" unset)
    std::vector<android_log::Entry> lines;
  } cases[] = {
      {"later replaces earlier", {{"a", "1"}, {"b", ""}, {"a", "3"}}, true,
       {{"a", "3"}, {"b", ""}}, {}},
      {"absent value", {{"a", "1"}, {"b", std::nullopt}, {"c", "3"}}, false,
       {{"a", "1"}, {"b", "?"}, {"c", "?"}}, {Error(122, "null value for parameter b")}},
      {"absent name", {{"a", "1"}, {std::nullopt, "2"}}, false, {{"a", "1"}},
       {Error(113, "null parameter name")}},
      {"empty name", {{"", "2"}, {"a", "1"}}, false, {{"a", "?"}},
       {Error(118, "empty parameter name")}},
  };
  // Copying is not undone on failure: parameters before the broken one stay in the context and
  // later ones are never set. With a, b without value, and c, only a can be read back. A fresh
  // context per case keeps values from leaking into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSpec spec;
    spec.parameters = c.parameters;
    const std::string bytes = langid_model_writer::WriteModel(spec);
    ParameterContext context;
    android_log::Clear();
    EXPECT_EQ(CopyModelParameters(Root(bytes), &context), c.copied);
    for (const auto& [name, value] : c.context) EXPECT_EQ(context.Get(name, "?"), value) << name;
    EXPECT_THAT(android_log::Captured(), ElementsAreArray(c.lines));
  }

  ModelSpec no_list;
  no_list.parameters.reset();
  const std::string bytes = langid_model_writer::WriteModel(no_list);
  ParameterContext context;
  android_log::Clear();
  EXPECT_FALSE(CopyModelParameters(Root(bytes), &context));
  // Both arguments are bad here, since the model has no list either. The single line about the
  // null context shows that the context is checked first.
  EXPECT_FALSE(CopyModelParameters(Root(bytes), nullptr));
  EXPECT_THAT(android_log::Captured(), ElementsAreArray({Error(104, "null list of parameters"),
                                                        Error(97, "null context")}));
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
