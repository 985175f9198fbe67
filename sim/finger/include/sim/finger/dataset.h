// Deterministic data sets of N fingers × M impressions.
//
// Finger f's master print and impression (f, m)'s touch are pure functions of
// (seed, f, m) and the options, independent of the order in which they are
// asked for: the same seed always gives the same bytes. Masters are grown on
// first use and cached for the life of the Dataset; all calls are
// thread-safe, and different fingers' masters grow in parallel.
#ifndef SIM_FINGER_DATASET_H_
#define SIM_FINGER_DATASET_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"

namespace sim::finger {

struct DatasetOptions {
  std::uint64_t seed = 1;
  int fingers = 10;
  int impressionsPerFinger = 8;
  MasterOptions master;
  ImpressionOptions impression;
};

class Dataset {
 public:
  // Throws std::invalid_argument when fingers or impressionsPerFinger is below 1.
  explicit Dataset(const DatasetOptions& options);

  int fingers() const { return options_.fingers; }
  int impressionsPerFinger() const { return options_.impressionsPerFinger; }
  const DatasetOptions& options() const { return options_; }

  // Finger `finger`'s master print; the reference stays valid as long as the
  // Dataset. Throws std::out_of_range for a finger outside 0 .. fingers() − 1.
  const MasterPrint& master(int finger);
  // Impression `impression` of `finger` and its parts. Throw
  // std::out_of_range for indices outside the set.
  Touch touch(int finger, int impression);
  Impression impression(int finger, int impression);
  Image8 enhanced(int finger, int impression);

  // A seed for anything else that belongs to impression (finger, m), e.g. the
  // noise of its raw frame: distinct per impression and per `purpose`.
  // Purposes below 2^32 are free for callers; the set draws its touches
  // with one above.
  std::uint64_t impressionSeed(int finger, int impression, std::uint64_t purpose) const;

 private:
  void check(int finger, int impression) const;

  DatasetOptions options_;
  std::unique_ptr<std::once_flag[]> grown_;  // one per finger
  std::vector<std::unique_ptr<MasterPrint>> masters_;
};

// A grid of enhanced impressions for people to judge: one row per finger
// (the first `fingers`), one column per impression (the first
// `impressions`), separated by `gap` grey pixels. Indices beyond the set
// are clipped to it.
Image8 contactSheet(Dataset& dataset, int fingers, int impressions, int gap = 4);

}  // namespace sim::finger

#endif  // SIM_FINGER_DATASET_H_
