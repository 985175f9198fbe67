// Writes an embedding network as an "NS00" FlatBuffers buffer from float
// matrices, storing each in the element type it names.
//
// Quantised types get one scale per row (the upper 16 bits of a float,
// rounded up so that the row's largest magnitude stays representable; 0 for
// a row of zeros):
// UINT8 stores round(v / s) + 128 clamped to [0, 255] with s = max|v| / 127;
// UINT4 stores the nibble n whose 16 n - 120 is nearest to v / s (clamped to
// [0, 15]) with s = max|v| / 120, two per byte, high nibble first. BFLOAT16
// stores each float's upper 16 bits rounded to nearest, ties to even.
#ifndef TOOLS_LANGID_MODEL_WRITER_NETWORK_WRITER_H_
#define TOOLS_LANGID_MODEL_WRITER_NETWORK_WRITER_H_

#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params.h"

namespace langid_model_writer {

using nlp_moriq::QuantizationType;

// rows × cols floats, row-major, and the type to store them in.
struct MatrixValues {
  int rows = 0;
  int cols = 0;
  QuantizationType type = QuantizationType::NONE;
  std::vector<float> values;
};

struct ChunkValues {
  MatrixValues embedding;
  int num_features = 1;
};

struct LayerValues {
  MatrixValues weights;
  MatrixValues bias;  // one column
};

// The last layer is the softmax layer.
struct NetworkValues {
  std::vector<ChunkValues> chunks;
  std::vector<LayerValues> layers;
};

// Returns the "NS00" bytes of network, or an empty string with *error set
// when a matrix's values do not number rows × cols, a geometry is negative,
// or a UINT4 matrix has an odd number of columns.
std::string WriteNetwork(const NetworkValues& network, std::string* error);

// The upper 16 bits of value rounded to nearest, ties to even (bfloat16).
uint16_t RoundToBfloat16(float value);

}  // namespace langid_model_writer

#endif  // TOOLS_LANGID_MODEL_WRITER_NETWORK_WRITER_H_
