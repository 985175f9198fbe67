// Trains the identifier's network and writes its model container.
//
// Stage 1 trains embeddings and dense layers in float (Adam, sparse
// embedding updates, class-balanced sampling). The embeddings are then
// quantised to UINT4 by the model writer and read back by the engine, and
// stage 2 fine-tunes the dense layers on the engine's own concatenated
// inputs with their weights rounded to bfloat16 in every forward pass. For a
// given corpus, seed and thread count the result is the same byte for byte:
// every batch is split into fixed per-thread ranges whose gradients are
// added in thread order.
#ifndef TOOLS_LANGID_TRAIN_TRAINER_H_
#define TOOLS_LANGID_TRAIN_TRAINER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nlp/moriq/components/common/mobile/embedding-network-params-from-flatbuffer.h"
#include "nlp/moriq/components/common/mobile/embedding-network.h"
#include "tools/langid_train/corpus.h"
#include "tools/langid_train/model-config.h"
#include "tools/langid_train/network.h"

namespace langid_train {

struct TrainOptions {
  uint64_t seed = 20261226;
  int threads = 4;
  int epochs = 10;           // stage 1
  int finetune_epochs = 3;   // stage 2
  int batch = 256;
  float learning_rate = 0.004f;
  float finetune_rate = 0.0005f;
  int min_per_label = 300;   // texts per label and epoch
  int max_per_label = 3000;
  int progress_texts = 20;   // held-out texts per label and bucket in the progress line
};

// The quantised network as the engine sees it: bytes written by the model
// writer, parsed by the production reader, run by the production engine.
class EngineNetwork {
 public:
  // False with *error when the writer refuses the values or the reader
  // finds the bytes invalid.
  bool Build(const Parameters& parameters, bool bfloat16_dense, std::string* error);
  const std::string& bytes() const { return bytes_; }
  const nlp_moriq::mobile::EmbeddingNetwork& engine() const { return *engine_; }

 private:
  std::string bytes_;
  std::unique_ptr<nlp_moriq::mobile::EmbeddingNetworkParamsFromFlatbuffer> params_;
  std::unique_ptr<nlp_moriq::mobile::EmbeddingNetwork> engine_;
};

// The dense layers with every weight rounded to bfloat16 as the writer
// stores them (biases stay float).
DenseLayers RoundedDense(const DenseLayers& dense);

// Probabilities the trainer predicts for text: float embeddings and float
// dense layers (engine == null), or the engine's concatenated input and the
// bfloat16-rounded dense layers (engine given).
class Predictor {
 public:
  Predictor(const ModelConfig& config, const Parameters& parameters,
            const EngineNetwork* engine);
  std::vector<float> Probabilities(const std::string& text);

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

// Per-language reliability thresholds: for each of the count labels with the
// most training text, the smallest threshold in 0.30, 0.35, ... 0.95 at
// which the held-out precision of that label's answers is at least 0.95
// (0.95 when none reaches it).
std::map<std::string, float> ChooseThresholds(const ModelConfig& config, const Corpus& corpus,
                                              const std::vector<HeldoutText>& heldout,
                                              Predictor* predictor, int count);

struct TrainResult {
  Parameters parameters;        // float embeddings, float master dense weights
  std::string container;        // the "SM00" bytes
  std::map<std::string, float> thresholds;
};

// Trains on corpus, reports progress through log (one line per epoch: stage,
// epoch, loss, held-out accuracy, seconds) and writes the container.
// thresholds chooses kBuiltinThresholdCount (or fewer for a smaller label
// set) thresholds. False with *error when the network cannot be written.
bool Train(const ModelConfig& config, const Corpus& corpus,
           const std::vector<HeldoutText>& heldout, const TrainOptions& options,
           const std::function<void(const std::string&)>& log, TrainResult* result,
           std::string* error);

// The "SM00" container of network bytes and thresholds.
std::string WriteContainer(const ModelConfig& config, const std::string& network_bytes,
                           const std::map<std::string, float>& thresholds);

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_TRAINER_H_
