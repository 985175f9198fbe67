// The trainer's copy of the identifier's network, in float, with its
// gradients and Adam state.
//
//   x = concatenation over chunks c of  sum_i w_i * E_c[id_i]   (no activation)
//   h = ReLU(W1^T x + b1)
//   p = softmax(W2^T h + b2)
//
// W1 is stored as the engine reads it, one row per input (inputs × hidden),
// W2 likewise (hidden × labels). Sums run in the engine's order (input j
// outer, output k inner), so the dense layers give the engine's numbers for
// the same weights.
#ifndef TOOLS_LANGID_TRAIN_NETWORK_H_
#define TOOLS_LANGID_TRAIN_NETWORK_H_

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "nlp/moriq/components/common/mobile/feature-items.h"

namespace langid_train {

struct Geometry {
  std::vector<int> rows;  // per chunk: embedding rows
  std::vector<int> dims;  // per chunk: embedding width
  int hidden = 0;
  int labels = 0;

  int input_size() const;
  int offset(int chunk) const;  // of the chunk in the concatenated input
};

struct DenseLayers {
  std::vector<float> w1, b1, w2, b2;  // see the file comment for the layout
};

struct Parameters {
  Geometry geometry;
  std::vector<std::vector<float>> embeddings;  // per chunk, rows × dim
  DenseLayers dense;
};

// Random start: embeddings uniform in ±0.5/sqrt(dim), weights Glorot
// uniform, biases zero. The same seed gives the same parameters.
Parameters InitialParameters(const Geometry& geometry, uint64_t seed);

// One example's sparse input: per chunk the (row, weight) items.
using SparseInput = std::vector<std::vector<std::pair<int, float>>>;

// Converts the extractor's feature vectors (continuous items) to rows and
// weights. Items whose row lies outside the chunk's matrix are dropped.
SparseInput ToSparse(const std::vector<nlp_moriq::mobile::FeatureItems>& features,
                     const Geometry& geometry);

// x for input from float embeddings.
std::vector<float> GatherFloat(const Parameters& parameters, const SparseInput& input);

// Softmax probabilities of the dense layers on x (std::exp, max-shifted).
std::vector<float> Predict(const DenseLayers& dense, const std::vector<float>& x);

// Gradients of one batch. Embedding rows are kept sparse, in the order of
// first touch, so that merging per-thread gradients is deterministic.
struct Gradients {
  DenseLayers dense;
  std::unordered_map<uint64_t, size_t> row_index;  // (chunk << 32 | row) -> slot
  std::vector<uint64_t> rows;                      // slot -> key
  std::vector<float> row_values;                   // slot × max dim
  int max_dim = 0;
  double loss = 0.0;

  explicit Gradients(const Geometry& geometry);
  void Clear();
  float* Row(uint64_t key);
  // Adds other into this, its rows in their order.
  void Add(const Gradients& other);
};

// Adds the cross-entropy gradient of one example (label) to *gradients and
// its loss to gradients->loss. With train_embeddings false only the dense
// layers receive gradients (x is then any input vector).
void Backward(const Parameters& parameters, const SparseInput& input,
              const std::vector<float>& x, int label, bool train_embeddings,
              Gradients* gradients);

// Adam with lazy (sparse) updates of embedding rows: a row's moments move
// only when the row has a gradient.
class Adam {
 public:
  Adam(const Parameters& parameters, float learning_rate);
  void set_learning_rate(float rate) { rate_ = rate; }
  // Applies gradients scaled by 1/batch.
  void Step(const Gradients& gradients, int batch, bool train_embeddings,
            Parameters* parameters);

 private:
  struct Moments {
    std::vector<float> m, v;
  };
  // One Adam step on n values with their moments; grad is scaled first.
  void Apply(float* values, float* m, float* v, const float* grad, size_t n, float scale) const;
  float rate_;
  int64_t step_ = 0;
  Moments w1_, b1_, w2_, b2_;
  std::vector<Moments> embeddings_;
};

}  // namespace langid_train

#endif  // TOOLS_LANGID_TRAIN_NETWORK_H_
