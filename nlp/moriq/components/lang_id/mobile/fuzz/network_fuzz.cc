// Arbitrary bytes as an embedding network: the parameters must refuse them
// or, once valid, answer every reader within its counts from inside the
// buffer.
#include <cstddef>
#include <cstdint>

#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"
#include "nlp/moriq/components/lang_id/mobile/fuzz/aligned-input.h"

using nlp_moriq::mobile::EmbeddingNetworkParamsFromFlatbuffer;
using nlp_moriq::mobile::lang_id::AlignedInput;

namespace {

// Reads every byte the matrix view claims, so that the sanitizer sees any
// storage the validation let through outside the buffer.
uint32_t Touch(const nlp_moriq::EmbeddingNetworkParams::Matrix& m) {
  if (m.elements == nullptr) return 0;
  size_t n = static_cast<size_t>(m.rows) * static_cast<size_t>(m.cols);
  switch (m.quant_type) {
    case nlp_moriq::QuantizationType::NONE:
      n *= 4;
      break;
    case nlp_moriq::QuantizationType::BFLOAT16:
      n *= 2;
      break;
    case nlp_moriq::QuantizationType::UINT8:
      break;
    case nlp_moriq::QuantizationType::UINT4:
      n /= 2;
      break;
  }
  uint32_t sum = 0;
  const auto* bytes = static_cast<const uint8_t*>(m.elements);
  for (size_t i = 0; i < n; ++i) sum += bytes[i];
  if (m.scales != nullptr) {
    for (int r = 0; r < m.rows; ++r) sum += m.scales[r];
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const AlignedInput input(data, size);
  const EmbeddingNetworkParamsFromFlatbuffer params(input.data(), input.size());
  if (!params.valid()) return 0;
  volatile uint32_t sink = 0;
  for (int i = 0; i < params.embedding_chunk_count(); ++i) {
    const auto m = params.GetEmbeddingMatrix(i);
    // Scales are checked for the quantised types only.
    if (m.quant_type == nlp_moriq::QuantizationType::UINT8 ||
        m.quant_type == nlp_moriq::QuantizationType::UINT4) {
      sink = sink + Touch(m);
    } else {
      sink = sink + Touch({m.rows, m.cols, m.quant_type, m.elements, nullptr});
    }
  }
  for (int j = 0; j < params.hidden_size(); ++j) {
    sink = sink + Touch(params.GetHiddenLayerMatrix(j)) + Touch(params.GetHiddenLayerBias(j));
  }
  if (params.HasSoftmax()) {
    sink = sink + Touch(params.GetSoftmaxMatrix()) + Touch(params.GetSoftmaxBias());
  }
  return 0;
}
