/*
 * Turns a corpus into network weights, reliability thresholds and container bytes. Batches are
 * split over threads that each fill a gradient buffer of their own, the buffers are summed and
 * Adam moves one float master copy of the parameters. Between the two stages the embeddings pass
 * through the engine's format, after which they stay fixed and the dense layers alone keep
 * learning. A last build with the final weights feeds both the threshold choice and the container,
 * so the thresholds are measured on the weights that are written.
 */
#include "tools/langid_train/trainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

#include "tools/langid_model_writer/model-writer.h"
#include "tools/langid_model_writer/network-writer.h"
#include "tools/langid_train/text-features.h"

namespace langid_train {
namespace {

using langid_model_writer::MatrixValues;
using langid_model_writer::QuantizationType;

// A bfloat16 is the upper half of a 32-bit float, so shifting it up with zeros below gives its
// value exactly: 0x3F80 becomes 0x3F800000, which is 1.0.
float FromBfloat16(uint16_t bits) {
  const uint32_t word = static_cast<uint32_t>(bits) << 16;
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

MatrixValues Matrix(int rows, int cols, QuantizationType type, std::vector<float> values) {
  MatrixValues m;
  m.rows = rows;
  m.cols = cols;
  m.type = type;
  m.values = std::move(values);
  return m;
}

langid_model_writer::NetworkValues NetworkOf(const Parameters& p, bool bfloat16_dense) {
  const Geometry& g = p.geometry;
  langid_model_writer::NetworkValues n;
  for (size_t c = 0; c < g.dims.size(); ++c) {
    // Embeddings are UINT4 whatever bfloat16_dense says, so the build between the stages already
    // has the final embeddings; the flag affects the two weight matrices and never the biases.
    n.chunks.push_back({Matrix(g.rows[c], g.dims[c], QuantizationType::UINT4, p.embeddings[c]), 1});
  }
  const QuantizationType dense = bfloat16_dense ? QuantizationType::BFLOAT16 : QuantizationType::NONE;
  n.layers.push_back({Matrix(g.input_size(), g.hidden, dense, p.dense.w1),
                      Matrix(g.hidden, 1, QuantizationType::NONE, p.dense.b1)});
  n.layers.push_back({Matrix(g.hidden, g.labels, dense, p.dense.w2),
                      Matrix(g.labels, 1, QuantizationType::NONE, p.dense.b2)});
  return n;
}

// Runs body(thread, begin, end) on threads contiguous ranges of [0, n).
void ParallelRanges(int threads, size_t n,
                    const std::function<void(int, size_t, size_t)>& body) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // Multiplying before dividing leaves no gap: 10 items on 4 threads split at 0, 2, 5, 7 and 10.
    // With fewer items than threads some ranges are empty, but body still runs for them, which
    // Train needs so that an idle thread clears its old gradients.
    const size_t begin = n * t / threads;
    const size_t end = n * (t + 1) / threads;
    workers.emplace_back(body, t, begin, end);
  }
  for (std::thread& w : workers) w.join();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Top-1 accuracy of predictor over the first per_bucket texts of each label
// and bucket, averaged over labels (macro).
double HeldoutAccuracy(const ModelConfig& config, const std::vector<HeldoutText>& heldout,
                       int per_bucket, Predictor* predictor) {
  const size_t labels = config.labels.size();
  std::vector<int> taken(labels * 3, 0), right(labels, 0), seen(labels, 0);
  for (const HeldoutText& h : heldout) {
    // One counter per label and bucket, with three slots per label, so buckets must be 0, 1 or 2.
    if (taken[h.label * 3 + h.bucket]++ >= per_bucket) continue;
    const std::vector<float> p = predictor->Probabilities(h.text);
    ++seen[h.label];
    right[h.label] += std::max_element(p.begin(), p.end()) - p.begin() == h.label;
  }
  double sum = 0.0;
  int counted = 0;
  for (size_t l = 0; l < labels; ++l) {
    // Labels without a held-out text stay out of the mean. 9 of 10 right for one label and 1 of 2
    // for another give (0.9 + 0.5) / 2 = 0.7, not 10 / 12.
    if (seen[l] == 0) continue;
    sum += static_cast<double>(right[l]) / seen[l];
    ++counted;
  }
  return counted ? sum / counted : 0.0;
}

}  // namespace

bool EngineNetwork::Build(const Parameters& parameters, bool bfloat16_dense, std::string* error) {
  bytes_ = langid_model_writer::WriteNetwork(NetworkOf(parameters, bfloat16_dense), error);
  if (bytes_.empty()) return false;
  // The old engine was built on a raw pointer to params_, so it goes before params_ is replaced.
  // After a false return engine() must not be called, since engine_ may be null.
  engine_.reset();
  params_ = std::make_unique<nlp_moriq::mobile::EmbeddingNetworkParamsFromFlatbuffer>(
      bytes_.data(), bytes_.size());
  if (!params_->valid()) {
    *error = "the engine refused the written network";
    return false;
  }
  engine_ = std::make_unique<nlp_moriq::mobile::EmbeddingNetwork>(params_.get());
  return true;
}

DenseLayers RoundedDense(const DenseLayers& dense) {
  DenseLayers r = dense;
  for (auto* v : {&r.w1, &r.w2}) {
    for (float& x : *v) x = FromBfloat16(langid_model_writer::RoundToBfloat16(x));
  }
  return r;
}

// Owns a copy of the parameters, so later training steps don't change its answers, but only
// borrows the engine, which must outlive it.
class Predictor::Impl {
 public:
  Impl(const ModelConfig& config, const Parameters& parameters, const EngineNetwork* engine)
      : features(config), parameters(parameters), engine(engine) {
    if (engine) this->parameters.dense = RoundedDense(parameters.dense);
  }
  TextFeatures features;
  Parameters parameters;
  const EngineNetwork* engine;
};

Predictor::Predictor(const ModelConfig& config, const Parameters& parameters,
                     const EngineNetwork* engine)
    : impl_(std::make_shared<Impl>(config, parameters, engine)) {}

std::vector<float> Predictor::Probabilities(const std::string& text) {
  const auto features = impl_->features.Extract(text);
  std::vector<float> x;
  if (impl_->engine) {
    impl_->engine->engine().GatherEmbeddings(features, &x);
  } else {
    x = GatherFloat(impl_->parameters, ToSparse(features, impl_->parameters.geometry));
  }
  return Predict(impl_->parameters.dense, x);
}

std::map<std::string, float> ChooseThresholds(const ModelConfig& config, const Corpus& corpus,
                                              const std::vector<HeldoutText>& heldout,
                                              Predictor* predictor, int count) {
  const size_t labels = config.labels.size();
  std::vector<size_t> order(labels);
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps labels with equal amounts of text in label order, so which ones make the
  // cut at count is reproducible.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return corpus.code_points[a] > corpus.code_points[b];
  });
  order.resize(std::min<size_t>(order.size(), static_cast<size_t>(count)));

  // (probability, correct) of every answer, per answered label.
  std::vector<std::vector<std::pair<float, bool>>> answers(labels);
  for (const HeldoutText& h : heldout) {
    const std::vector<float> p = predictor->Probabilities(h.text);
    const size_t top = std::max_element(p.begin(), p.end()) - p.begin();
    answers[top].emplace_back(p[top], static_cast<int>(top) == h.label);
  }
  std::map<std::string, float> thresholds;
  for (size_t label : order) {
    float chosen = 0.95f;
    for (int step = 0; step <= 13; ++step) {
      const float t = 0.30f + 0.05f * static_cast<float>(step);
      int kept = 0, right = 0;
      for (const auto& [p, correct] : answers[label]) {
        if (p < t) continue;
        ++kept;
        right += correct;
      }
      // kept > 0 matters: with no answers left, 0 >= 0 would pass. At 20 kept, 19 right suffice;
      // at 10 kept, 9 fall short of 9.5.
      if (kept > 0 && right >= 0.95 * kept) {
        chosen = std::round(t * 100.0f) / 100.0f;
        break;
      }
    }
    thresholds[config.labels[label]] = chosen;
  }
  return thresholds;
}

std::string WriteContainer(const ModelConfig& config, const std::string& network_bytes,
                           const std::map<std::string, float>& thresholds) {
  langid_model_writer::ModelSpec spec;
  spec.parameters = config.ContainerParameters(thresholds);
  spec.inputs = std::vector<langid_model_writer::InputSpec>{
      langid_model_writer::NetworkInput(network_bytes)};
  return langid_model_writer::WriteModel(spec);
}

bool Train(const ModelConfig& config, const Corpus& corpus,
           const std::vector<HeldoutText>& heldout, const TrainOptions& options,
           const std::function<void(const std::string&)>& log, TrainResult* result,
           std::string* error) {
  const Geometry geometry = config.geometry();
  const int threads = std::max(1, options.threads);
  // Both stages draw from this one generator, so stage 2 continues the sequence where stage 1
  // stopped, and changing options.epochs changes its samples too.
  std::mt19937_64 random(options.seed);
  Parameters parameters = InitialParameters(geometry, options.seed);
  std::vector<std::unique_ptr<TextFeatures>> features;
  for (int t = 0; t < threads; ++t) features.push_back(std::make_unique<TextFeatures>(config));
  std::vector<Gradients> partial(threads, Gradients(geometry));
  Gradients total(geometry);
  EngineNetwork quantised;

  auto run_stage = [&](bool finetune, int epochs, float rate) {
    Adam adam(parameters, rate);
    Parameters rounded;
    for (int epoch = 1; epoch <= epochs; ++epoch) {
      const auto start = std::chrono::steady_clock::now();
      // Learning rate falls linearly to a tenth over the stage.
      adam.set_learning_rate(rate * (1.0f - 0.9f * static_cast<float>(epoch - 1) /
                                                static_cast<float>(std::max(1, epochs))));
      const std::vector<LabeledText> texts =
          SampleEpoch(corpus, options.min_per_label, options.max_per_label, &random);
      double loss = 0.0;
      for (size_t begin = 0; begin < texts.size(); begin += options.batch) {
        const size_t n = std::min<size_t>(options.batch, texts.size() - begin);
        // Repeated for every batch, since the last Step moved the master weights. The embeddings
        // of rounded stay empty: x comes from the engine and Backward is told not to train them.
        if (finetune) {
          rounded.geometry = geometry;
          rounded.dense = RoundedDense(parameters.dense);
        }
        // Gradients are taken at the rounded weights but applied to the float masters. Just above
        // 1.0 bfloat16 values lie 1/128 apart, so a step near 0.0005 would vanish if the rounded
        // weights themselves were updated; in the masters such steps add up.
        const Parameters& forward = finetune ? rounded : parameters;
        ParallelRanges(threads, n, [&](int t, size_t lo, size_t hi) {
          partial[t].Clear();
          for (size_t i = lo; i < hi; ++i) {
            const LabeledText& example = texts[begin + i];
            const auto items = features[t]->Extract(example.text);
            const SparseInput input = ToSparse(items, geometry);
            std::vector<float> x;
            if (finetune) {
              quantised.engine().GatherEmbeddings(items, &x);
            } else {
              x = GatherFloat(parameters, input);
            }
            Backward(forward, input, x, example.label, !finetune, &partial[t]);
          }
        });
        total.Clear();
        // Float addition depends on order, so the sums are made here after the join, not by the
        // threads as they finish.
        for (const Gradients& g : partial) total.Add(g);
        loss += total.loss;
        adam.Step(total, static_cast<int>(n), !finetune, &parameters);
      }
      double accuracy;
      if (finetune) {
        Predictor predictor(config, parameters, &quantised);
        accuracy = HeldoutAccuracy(config, heldout, options.progress_texts, &predictor);
      } else {
        Predictor predictor(config, parameters, nullptr);
        accuracy = HeldoutAccuracy(config, heldout, options.progress_texts, &predictor);
      }
      char line[200];
      std::snprintf(line, sizeof line, "%s epoch %d/%d: loss %.4f, held-out accuracy %.4f, %.1f s",
                    finetune ? "fine-tune" : "train", epoch, epochs,
                    texts.empty() ? 0.0 : loss / static_cast<double>(texts.size()), accuracy,
                    Seconds(start));
      log(line);
    }
  };

  run_stage(false, options.epochs, options.learning_rate);
  // Stage 2 reads only the embeddings of this build, through GatherEmbeddings, so its dense layers
  // may go stale and their format doesn't matter. Stage 1 must be over, as later updates to the
  // embeddings wouldn't reach the engine.
  if (!quantised.Build(parameters, false, error)) return false;
  run_stage(true, options.finetune_epochs, options.finetune_rate);

  EngineNetwork final_network;
  if (!final_network.Build(parameters, true, error)) return false;
  Predictor predictor(config, parameters, &final_network);
  const int count = std::min<int>(kBuiltinThresholdCount, static_cast<int>(config.labels.size()));
  result->thresholds = ChooseThresholds(config, corpus, heldout, &predictor, count);
  result->container = WriteContainer(config, final_network.bytes(), result->thresholds);
  // Moved last, once the final build and the predictor have taken what they need. These are the
  // float masters, not the rounded weights.
  result->parameters = std::move(parameters);
  return true;
}

}  // namespace langid_train
