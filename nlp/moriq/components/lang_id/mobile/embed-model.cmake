# cmake -DMODEL=<file> -DOUTPUT=<file.cc> -P embed-model.cmake
# Writes a C++ source that defines embedded_model::data() and size() over the
# bytes of MODEL, stored 16-byte aligned (see embedded-model.h).
file(READ ${MODEL} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${MODEL} by embed-model.cmake; do not edit.
#include \"nlp/moriq/components/lang_id/mobile/embedded-model.h\"

namespace embedded_model {
namespace {

// Aligned so that the container and the network nested in it verify in place.
alignas(16) const unsigned char kModel[${size}] = {
${bytes}
};

}  // namespace

const char* data() { return reinterpret_cast<const char*>(kModel); }
size_t size() { return sizeof kModel; }

}  // namespace embedded_model
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
