// The text descriptions that the model writer reads.
//
// A model description holds one entry per line; '#' starts a comment line:
//   parameter NAME VALUE   a parameter; VALUE is the rest of the line after
//                          one space (may be empty, may contain spaces)
//   network FILE           the network input, described in FILE (relative
//                          to the model description's folder)
// Parameters keep their order, which enters the checksum.
//
// A network description is a stream of words separated by white space;
// '#' starts a comment that runs to the end of its line:
//   chunk NUM_FEATURES ROWS COLS TYPE  then ROWS × COLS embedding values
//   layer ROWS COLS TYPE               then ROWS × COLS weights, then COLS
//                                      bias values (the last layer is the
//                                      softmax layer)
// TYPE is NONE, UINT8, UINT4 or BFLOAT16; values are decimal floats, row by
// row.
#ifndef TOOLS_LANGID_MODEL_WRITER_DESCRIPTION_H_
#define TOOLS_LANGID_MODEL_WRITER_DESCRIPTION_H_

#include <string>

#include "tools/langid_model_writer/model-writer.h"
#include "tools/langid_model_writer/network-writer.h"

namespace langid_model_writer {

// Each returns false with *error naming the line or word at fault.
bool ParseNetworkDescription(const std::string& text, NetworkValues* network,
                             std::string* error);
bool ParseModelDescription(const std::string& text, const std::string& folder, ModelSpec* spec,
                           std::string* error);

// Reads a whole file; false with *error when it cannot be read.
bool ReadFile(const std::string& path, std::string* contents, std::string* error);

}  // namespace langid_model_writer

#endif  // TOOLS_LANGID_MODEL_WRITER_DESCRIPTION_H_
