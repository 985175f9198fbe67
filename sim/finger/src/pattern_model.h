// Geometry of a fingertip pattern: where its cores and deltas lie, the
// ridge orientation and period at every point, and the fingertip outline.
//
// Loops, tented arches and whorls use the zero-pole model: the doubled
// ridge angle turns by +2π around each delta and −2π around each core,
// θ(z) = θ∞ + ½·(Σ arg(z − delta) − Σ arg(z − core)). A plain arch has no
// singularity; its ridges bulge upwards like a bell curve whose height
// peaks in the middle of the fingertip.
#ifndef SIM_FINGER_SRC_PATTERN_MODEL_H_
#define SIM_FINGER_SRC_PATTERN_MODEL_H_

#include <vector>

#include "random.h"
#include "sim/finger/master_print.h"

namespace sim::finger {

class PatternModel {
 public:
  // A model of class `pattern` with its free parameters drawn from `random`.
  PatternModel(PatternClass pattern, const MasterOptions& options, Random& random);

  PatternClass pattern() const { return pattern_; }
  const std::vector<Singularity>& singularities() const { return singularities_; }

  double orientation(Point p) const;  // [0, π)
  double period(Point p) const;       // pixels, within the options' range
  double insideDistance(Point p) const;

 private:
  void placeSingularities(Random& random);

  PatternClass pattern_;
  std::vector<Singularity> singularities_;
  double tilt_ = 0;         // θ∞, the ridge angle far from the singularities
  double archHeight_ = 0;   // arch only: slope scale of the bulge
  double archWidth_ = 60;   // arch only: width of the bulge
  double archCenter_ = 160;
  double minPeriod_ = 8, maxPeriod_ = 10;
  double periodWave_[2][4] = {};  // two plane waves: kx, ky, phase, weight
};

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_PATTERN_MODEL_H_
