/*
 * Grows a master print from a seed and answers queries about it. generate settles the pattern
 * class, builds the geometric model and grows the ridge map from it, all on one random stream, so
 * the order of these steps shapes the result. Ridge lookups read the stored map, while
 * orientation, period and outline queries go to the model.
 */
#include "sim/finger/master_print.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pattern_model.h"
#include "random.h"
#include "ridge_growth.h"

namespace sim::finger {
namespace {

// Indexed by the PatternClass value, so the order must match the enumerators.
constexpr const char* kPatternNames[] = {"arch", "tented-arch", "left-loop", "right-loop", "whorl"};

// Shares of the classes when the options leave the class to the seed, in
// the order of PatternClass.
constexpr double kPatternShares[] = {0.07, 0.08, 0.30, 0.30, 0.25};

PatternClass drawPattern(Random& random) {
  double u = random.uniform();
  for (int i = 0; i < 4; ++i) {
    if (u < kPatternShares[i]) return static_cast<PatternClass>(i);
    u -= kPatternShares[i];
  }
  return PatternClass::kWhorl;
}

}  // namespace

const char* patternName(PatternClass pattern) { return kPatternNames[static_cast<int>(pattern)]; }

std::optional<PatternClass> parsePattern(const char* name) {
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(name, kPatternNames[i]) == 0) return static_cast<PatternClass>(i);
  }
  return std::nullopt;
}

MasterPrint MasterPrint::generate(std::uint64_t seed, const MasterOptions& options) {
  Random random(seed);
  // A class fixed by the options consumes no random number, so the same seed then gives other
  // model parameters than when the class is drawn.
  const PatternClass pattern = options.pattern ? *options.pattern : drawPattern(random);
  MasterPrint print;
  auto model = std::make_shared<PatternModel>(pattern, options, random);
  print.ridge_ = growRidges(*model, kMasterWidth, kMasterHeight, random);
  print.model_ = std::move(model);
  return print;
}

PatternClass MasterPrint::pattern() const { return model_->pattern(); }

const std::vector<Singularity>& MasterPrint::singularities() const { return model_->singularities(); }

float MasterPrint::ridge(int x, int y) const {
  if (x < 0 || y < 0 || x >= kMasterWidth || y >= kMasterHeight) return 0;
  return ridge_[static_cast<std::size_t>(y) * kMasterWidth + x];
}

float MasterPrint::ridgeAt(Point p) const {
  const double fx = std::floor(p.x);
  const double fy = std::floor(p.y);
  // Points less than a pixel outside still blend the border with 0: x = −0.5 gives half of column
  // 0. Testing before the casts keeps huge coordinates out of int.
  if (fx < -1 || fy < -1 || fx >= kMasterWidth || fy >= kMasterHeight) return 0;
  const int x = static_cast<int>(fx);
  const int y = static_cast<int>(fy);
  const auto u = static_cast<float>(p.x - fx);
  const auto v = static_cast<float>(p.y - fy);
  const float top = ridge(x, y) + u * (ridge(x + 1, y) - ridge(x, y));
  const float bottom = ridge(x, y + 1) + u * (ridge(x + 1, y + 1) - ridge(x, y + 1));
  return top + v * (bottom - top);
}

bool MasterPrint::onFinger(Point p) const { return insideDistance(p) >= 0; }

double MasterPrint::insideDistance(Point p) const { return model_->insideDistance(p); }

double MasterPrint::orientationAt(Point p) const { return model_->orientation(p); }

double MasterPrint::periodAt(Point p) const { return model_->period(p); }

Image8 MasterPrint::picture() const {
  Image8 image(kMasterWidth, kMasterHeight, 255);
  for (int y = 0; y < kMasterHeight; ++y) {
    for (int x = 0; x < kMasterWidth; ++x) {
      const Point p{static_cast<double>(x), static_cast<double>(y)};
      if (!onFinger(p)) continue;
      // Ridge signal 1 maps to 18, 0 to 128 and −1 to 238; off the finger stays white.
      const double level = 128 - 110 * ridge(x, y);
      image.at(x, y) = static_cast<std::uint8_t>(std::clamp(std::nearbyint(level), 0.0, 255.0));
    }
  }
  return image;
}

}  // namespace sim::finger
