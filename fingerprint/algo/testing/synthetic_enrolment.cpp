#include "testing/synthetic_enrolment.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "core/alg_memory.h"
#include "sim/finger/impression.h"
#include "template/template_record.h"

namespace synthetic {

namespace {

// Grid step of the enrolment touches and reach of the probes, master pixels.
constexpr double kGridStep = 18;
constexpr double kProbeReach = 18;
constexpr double kMaxProbeRotation = 0.25;  // radians
constexpr double kMaxViewRotation = 0.05;
constexpr double kMinProbeCoverage = 0.7;
// Skin between dry and wet: the captures an enrolment would keep.
constexpr double kMaxMoisture = 0.3;

sim::finger::Point basePoint(int finger) {
  std::mt19937_64 random(static_cast<std::uint64_t>(finger) * 7919 + 17);
  std::uniform_real_distribution<double> jitter(-20, 20);
  return {sim::finger::kMasterWidth / 2.0 + jitter(random), sim::finger::kMasterHeight / 2.0 + jitter(random)};
}

FtrRecord* touchFeatures(sim::finger::Dataset& dataset, int finger, const sim::finger::Touch& touch) {
  const sim::finger::Impression impression = sim::finger::renderImpression(dataset.master(finger), touch);
  sim::finger::Image8 capture = sim::finger::enhancedImage(impression);
  FpImage image{capture.pixels.data(), static_cast<int16_t>(capture.width),
                static_cast<int16_t>(capture.height), 8, 1, 1, 1};
  FtrHandle* handle = CreateFtr();
  if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) {
    if (handle != nullptr) DestroyFtr(&handle);
    throw std::runtime_error("features of a synthetic touch");
  }
  // Take the record out of the handle and leave an empty one behind.
  FtrRecord* features = *handle->ftr;
  *handle->ftr = newFtrRecord();
  DestroyFtr(&handle);
  return features;
}

}  // namespace

sim::finger::DatasetOptions datasetOptions(std::uint64_t seed, int fingers, int probes) {
  sim::finger::DatasetOptions options;
  options.seed = seed;
  options.fingers = fingers;
  options.impressionsPerFinger = kTemplateViews + probes;
  return options;
}

FtrRecord* viewFeatures(sim::finger::Dataset& dataset, int finger, int view) {
  sim::finger::Touch touch = dataset.touch(finger, view);
  const sim::finger::Point base = basePoint(finger);
  touch.center = {base.x + kGridStep * (view % 3 - 1), base.y + kGridStep * (view / 3 - 1)};
  touch.rotation = std::clamp(touch.rotation, -kMaxViewRotation, kMaxViewRotation);
  touch.moisture = std::clamp(touch.moisture, -kMaxMoisture, kMaxMoisture);
  touch.coverage = 1;
  return touchFeatures(dataset, finger, touch);
}

FtrRecord* probeFeatures(sim::finger::Dataset& dataset, int finger, int probe) {
  const int impression = kTemplateViews + probe;
  sim::finger::Touch touch = dataset.touch(finger, impression);
  std::mt19937_64 random(dataset.impressionSeed(finger, impression, 1));
  std::uniform_real_distribution<double> offset(-kProbeReach, kProbeReach);
  std::uniform_real_distribution<double> turn(-kMaxProbeRotation, kMaxProbeRotation);
  const sim::finger::Point base = basePoint(finger);
  const double dx = offset(random);
  const double dy = offset(random);
  touch.center = {base.x + dx, base.y + dy};
  touch.rotation = turn(random);
  touch.moisture = std::clamp(touch.moisture, -kMaxMoisture, kMaxMoisture);
  touch.coverage = std::max(touch.coverage, kMinProbeCoverage);
  return touchFeatures(dataset, finger, touch);
}

TemplateHandle* enrolFinger(sim::finger::Dataset& dataset, int finger) {
  auto* handle = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  TemplateRecord* record = newTemplate();
  if (handle == nullptr || record == nullptr) throw std::runtime_error("template allocation");
  handle->record = record;
  for (int v = 0; v < kTemplateViews; ++v) {
    const auto view = static_cast<uint32_t>(v);
    FtrRecord* features = viewFeatures(dataset, finger, v);
    features->linkBase = v == 0 ? 0 : static_cast<int32_t>(record->nLinks);
    const uint32_t newLinks = v == 0 ? 1 : view;
    for (uint32_t l = 0; l < newLinks; ++l) {
      auto* link = static_cast<ViewLink*>(alg_malloc(sizeof(ViewLink)));
      *link = {0, nullptr};
      record->links[record->nLinks++] = link;
    }
    record->views[view] = features;
    record->info.viewOrder[view] = v;
    record->nViews = view + 1;
  }
  return handle;
}

}  // namespace synthetic
