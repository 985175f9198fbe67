/*
 * Computes a small text classifier, its gradients and its Adam updates. Features become weighted
 * embedding rows, summed per chunk into one input vector, which passes through a hidden layer with
 * ReLU and a softmax over the labels. For a training step, Backward adds each example's gradients
 * to a cleared Gradients object, Add merges such objects, and Adam::Step divides the sums by the
 * batch size. Embedding gradients are stored only for rows that occurred, so their cost follows
 * the batch and not the size of the tables.
 */
#include "tools/langid_train/network.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace langid_train {
namespace {

constexpr float kBeta1 = 0.9f;
constexpr float kBeta2 = 0.999f;
// Keeps the division in Apply defined when a value has had only zero gradients so far.
constexpr float kEpsilon = 1e-8f;

void FillUniform(std::vector<float>* values, size_t n, float limit, std::mt19937_64* random) {
  values->resize(n);
  for (float& v : *values) {
    // 24 random bits to a float in [-limit, limit).
    const float unit = static_cast<float>((*random)() >> 40) / 16777216.0f;
    // Maps unit 0 to -limit, 0.5 to 0 and 0.75 to half of limit.
    v = (2.0f * unit - 1.0f) * limit;
  }
}

// y = b + W^T x in the engine's order; relu_input skips x[j] <= 0.
void Layer(const std::vector<float>& w, const std::vector<float>& b, const std::vector<float>& x,
           bool relu_input, std::vector<float>* y) {
  // Weights are stored by input: w[j * cols + k] leads from input j to output k. That lets an
  // inactive input skip its whole row.
  const size_t cols = b.size();
  *y = b;
  for (size_t j = 0; j < x.size(); ++j) {
    const float e = x[j];
    // This is where ReLU is applied: the hidden vector keeps its raw values, and those not above
    // zero add nothing to the next layer.
    if (relu_input && !(e > 0.0f)) continue;
    const float* row = &w[j * cols];
    for (size_t k = 0; k < cols; ++k) (*y)[k] += e * row[k];
  }
}

}  // namespace

int Geometry::input_size() const { return offset(static_cast<int>(dims.size())); }

// Chunks lie one after another in the input vector. With dims 18, 18, 8, 18, 18 chunk 3 starts at
// 44, and the offset one past the last chunk is the whole size, 80.
int Geometry::offset(int chunk) const {
  int sum = 0;
  for (int c = 0; c < chunk; ++c) sum += dims[c];
  return sum;
}

// The same seed gives the same start only while the order of the draws stays the same: embeddings
// by chunk, then w1, then w2.
Parameters InitialParameters(const Geometry& geometry, uint64_t seed) {
  std::mt19937_64 random(seed);
  Parameters p;
  p.geometry = geometry;
  p.embeddings.resize(geometry.dims.size());
  for (size_t c = 0; c < geometry.dims.size(); ++c) {
    FillUniform(&p.embeddings[c], static_cast<size_t>(geometry.rows[c]) * geometry.dims[c],
                0.5f / std::sqrt(static_cast<float>(geometry.dims[c])), &random);
  }
  const int in = geometry.input_size();
  // The Glorot uniform limit, which shrinks as the layer gets wider: 80 inputs and 190 hidden
  // units give sqrt(6 / 270), about 0.149.
  FillUniform(&p.dense.w1, static_cast<size_t>(in) * geometry.hidden,
              std::sqrt(6.0f / static_cast<float>(in + geometry.hidden)), &random);
  FillUniform(&p.dense.w2, static_cast<size_t>(geometry.hidden) * geometry.labels,
              std::sqrt(6.0f / static_cast<float>(geometry.hidden + geometry.labels)), &random);
  p.dense.b1.assign(geometry.hidden, 0.0f);
  p.dense.b2.assign(geometry.labels, 0.0f);
  return p;
}

SparseInput ToSparse(const std::vector<nlp_moriq::mobile::FeatureItems>& features,
                     const Geometry& geometry) {
  SparseInput input(geometry.dims.size());
  // Feature groups beyond the known chunks are ignored, and a chunk without a group stays empty,
  // which GatherFloat turns into zeros.
  for (size_t c = 0; c < features.size() && c < input.size(); ++c) {
    for (const auto& item : features[c]) {
      const int row = static_cast<int>(nlp_moriq::mobile::ContinuousFeatureId(item.value));
      // GatherFloat and Backward use the row as an index without checking it, so ids outside the
      // table must be dropped here.
      if (row < 0 || row >= geometry.rows[c]) continue;
      input[c].emplace_back(row, nlp_moriq::mobile::ContinuousFeatureWeight(item.value));
    }
  }
  return input;
}

std::vector<float> GatherFloat(const Parameters& parameters, const SparseInput& input) {
  const Geometry& g = parameters.geometry;
  std::vector<float> x(g.input_size(), 0.0f);
  for (size_t c = 0; c < input.size(); ++c) {
    const int dim = g.dims[c];
    float* out = &x[g.offset(static_cast<int>(c))];
    for (const auto& [row, weight] : input[c]) {
      const float* e = &parameters.embeddings[c][static_cast<size_t>(row) * dim];
      // A weighted sum per chunk: weights 0.75 and 0.25 mix two rows in that proportion, and a row
      // listed twice counts twice.
      for (int k = 0; k < dim; ++k) out[k] += weight * e[k];
    }
  }
  return x;
}

std::vector<float> Predict(const DenseLayers& dense, const std::vector<float>& x) {
  std::vector<float> h, z;
  Layer(dense.w1, dense.b1, x, false, &h);
  Layer(dense.w2, dense.b2, h, true, &z);
  // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow and the sum is at
  // least 1. Scores 100 and 99 become 1 and 0.368, then 0.731 and 0.269.
  const float m = *std::max_element(z.begin(), z.end());
  float sum = 0.0f;
  for (float& v : z) {
    v = std::exp(v - m);
    sum += v;
  }
  for (float& v : z) v /= sum;
  return z;
}

Gradients::Gradients(const Geometry& geometry) {
  // Row slots all have the width of the widest chunk, so a slot's start is its index times
  // max_dim. A narrower chunk leaves the tail at zero.
  max_dim = *std::max_element(geometry.dims.begin(), geometry.dims.end());
  dense.w1.assign(static_cast<size_t>(geometry.input_size()) * geometry.hidden, 0.0f);
  dense.b1.assign(geometry.hidden, 0.0f);
  dense.w2.assign(static_cast<size_t>(geometry.hidden) * geometry.labels, 0.0f);
  dense.b2.assign(geometry.labels, 0.0f);
}

// The dense gradients keep their size and are zeroed, while the row storage is emptied and fills
// again as rows occur.
void Gradients::Clear() {
  for (auto* v : {&dense.w1, &dense.b1, &dense.w2, &dense.b2}) std::fill(v->begin(), v->end(), 0.0f);
  row_index.clear();
  rows.clear();
  row_values.clear();
  loss = 0.0;
}

// Finds or creates the zeroed slot for a key. The pointer holds only until the next call, because
// growing row_values may move the storage.
float* Gradients::Row(uint64_t key) {
  // The new index is the position that push_back fills next. For a known key emplace changes
  // nothing and returns the existing entry.
  auto [it, inserted] = row_index.emplace(key, rows.size());
  if (inserted) {
    rows.push_back(key);
    row_values.resize(row_values.size() + max_dim, 0.0f);
  }
  return &row_values[it->second * max_dim];
}

// Both objects must have the same geometry. Rows are matched by key through Row, since each object
// numbers its slots in order of first use.
void Gradients::Add(const Gradients& other) {
  auto add = [](std::vector<float>* a, const std::vector<float>& b) {
    for (size_t i = 0; i < a->size(); ++i) (*a)[i] += b[i];
  };
  add(&dense.w1, other.dense.w1);
  add(&dense.b1, other.dense.b1);
  add(&dense.w2, other.dense.w2);
  add(&dense.b2, other.dense.b2);
  for (size_t s = 0; s < other.rows.size(); ++s) {
    float* row = Row(other.rows[s]);
    for (int k = 0; k < max_dim; ++k) row[k] += other.row_values[s * max_dim + k];
  }
  loss += other.loss;
}

// Adds to the gradients without clearing them. x must be what GatherFloat returned for this input
// and these parameters, or the embedding gradients will not fit it.
void Backward(const Parameters& parameters, const SparseInput& input,
              const std::vector<float>& x, int label, bool train_embeddings,
              Gradients* gradients) {
  const Geometry& g = parameters.geometry;
  const DenseLayers& d = parameters.dense;
  const int in = g.input_size();
  const int hidden = g.hidden;
  const int labels = g.labels;

  std::vector<float> a1, z;
  Layer(d.w1, d.b1, x, false, &a1);
  Layer(d.w2, d.b2, a1, true, &z);
  const float m = *std::max_element(z.begin(), z.end());
  double sum = 0.0;
  for (float v : z) sum += std::exp(static_cast<double>(v - m));
  std::vector<float> dz(labels);
  for (int k = 0; k < labels; ++k) {
    dz[k] = static_cast<float>(std::exp(static_cast<double>(z[k] - m)) / sum);
  }
  // The floor keeps the loss finite, at most about 69, when the label's probability rounds to
  // zero. It must be read before the next line changes dz.
  gradients->loss += -std::log(std::max(1e-30, static_cast<double>(dz[label])));
  // The gradient of the loss by the scores is the probability minus 1 for the true label: 0.7,
  // 0.2, 0.1 with label 0 become -0.3, 0.2, 0.1.
  dz[label] -= 1.0f;

  std::vector<float> da1(hidden, 0.0f);
  for (int j = 0; j < hidden; ++j) {
    // The same test as in Layer: a unit that ReLU silenced did not affect the output, so its
    // gradient stays zero.
    if (!(a1[j] > 0.0f)) continue;
    float* gw = &gradients->dense.w2[static_cast<size_t>(j) * labels];
    const float* w = &d.w2[static_cast<size_t>(j) * labels];
    float back = 0.0f;
    for (int k = 0; k < labels; ++k) {
      gw[k] += a1[j] * dz[k];
      back += w[k] * dz[k];
    }
    da1[j] = back;
  }
  for (int k = 0; k < labels; ++k) gradients->dense.b2[k] += dz[k];

  std::vector<float> dx(in, 0.0f);
  for (int i = 0; i < in; ++i) {
    float* gw = &gradients->dense.w1[static_cast<size_t>(i) * hidden];
    const float* w = &d.w1[static_cast<size_t>(i) * hidden];
    float back = 0.0f;
    for (int j = 0; j < hidden; ++j) {
      gw[j] += x[i] * da1[j];
      back += w[j] * da1[j];
    }
    // Collected per input position, so that the chunk offsets can later find each embedding's
    // share.
    dx[i] = back;
  }
  for (int j = 0; j < hidden; ++j) gradients->dense.b1[j] += da1[j];

  if (!train_embeddings) return;
  for (size_t c = 0; c < input.size(); ++c) {
    const int dim = g.dims[c];
    const float* back = &dx[g.offset(static_cast<int>(c))];
    for (const auto& [row, weight] : input[c]) {
      // The key has the chunk in the upper 32 bits and the row in the lower, as Adam::Step
      // expects. The row entered x multiplied by weight, so its gradient is scaled by the same
      // weight.
      float* gr = gradients->Row((static_cast<uint64_t>(c) << 32) | static_cast<uint32_t>(row));
      for (int k = 0; k < dim; ++k) gr[k] += weight * back[k];
    }
  }
}

// Creates zeroed moments shaped like the parameters; Step must later get parameters of the same
// geometry.
Adam::Adam(const Parameters& parameters, float learning_rate) : rate_(learning_rate) {
  auto zeros = [](Moments* m, size_t n) {
    m->m.assign(n, 0.0f);
    m->v.assign(n, 0.0f);
  };
  zeros(&w1_, parameters.dense.w1.size());
  zeros(&b1_, parameters.dense.b1.size());
  zeros(&w2_, parameters.dense.w2.size());
  zeros(&b2_, parameters.dense.b2.size());
  embeddings_.resize(parameters.embeddings.size());
  for (size_t c = 0; c < embeddings_.size(); ++c) zeros(&embeddings_[c], parameters.embeddings[c].size());
}

void Adam::Apply(float* values, float* m, float* v, const float* grad, size_t n,
                 float scale) const {
  // Corrects for moments that start at zero; step_ must be at least 1, or the divisor would be 0.
  // In step 1 a gradient of 2 gives m = 0.2 and v = 0.004, corrected to 2 and 4, so the value
  // moves by about the learning rate.
  const float c1 = 1.0f - static_cast<float>(std::pow(kBeta1, static_cast<double>(step_)));
  const float c2 = 1.0f - static_cast<float>(std::pow(kBeta2, static_cast<double>(step_)));
  for (size_t i = 0; i < n; ++i) {
    const float g = grad[i] * scale;
    m[i] = kBeta1 * m[i] + (1.0f - kBeta1) * g;
    v[i] = kBeta2 * v[i] + (1.0f - kBeta2) * g * g;
    values[i] -= rate_ * (m[i] / c1) / (std::sqrt(v[i] / c2) + kEpsilon);
  }
}

void Adam::Step(const Gradients& gradients, int batch, bool train_embeddings,
                Parameters* parameters) {
  // Must come before the first Apply, which reads step_.
  ++step_;
  // The gradients are sums over examples, so batch must be their number and not zero.
  const float scale = 1.0f / static_cast<float>(batch);
  auto dense = [&](std::vector<float>* values, Moments* moments, const std::vector<float>& grad) {
    Apply(values->data(), moments->m.data(), moments->v.data(), grad.data(), values->size(), scale);
  };
  dense(&parameters->dense.w1, &w1_, gradients.dense.w1);
  dense(&parameters->dense.b1, &b1_, gradients.dense.b1);
  dense(&parameters->dense.w2, &w2_, gradients.dense.w2);
  dense(&parameters->dense.b2, &b2_, gradients.dense.b2);
  if (!train_embeddings) return;
  // Rows that did not occur keep both their values and their moments. The bias correction still
  // uses the common step count, not one per row.
  for (size_t s = 0; s < gradients.rows.size(); ++s) {
    const uint64_t key = gradients.rows[s];
    const size_t c = static_cast<size_t>(key >> 32);
    // The cast keeps the lower 32 bits, the row; times the chunk's width it gives the start in
    // both the table and its moments.
    const size_t start = static_cast<size_t>(static_cast<uint32_t>(key)) *
                         static_cast<size_t>(parameters->geometry.dims[c]);
    Apply(&parameters->embeddings[c][start], &embeddings_[c].m[start], &embeddings_[c].v[start],
          &gradients.row_values[s * gradients.max_dim],
          static_cast<size_t>(parameters->geometry.dims[c]), scale);
  }
}

}  // namespace langid_train
