/*
 * Turns seeded finger touches into captures, and captures into feature records or a stored
 * template. Enrolment and probe touches start from the data set's own draw for an impression
 * index, then get a new centre, rotation and moisture from generators seeded per finger and
 * impression. Enrolment takes the indices below kEnrolmentTouches and probes those from there on,
 * which keeps the two sets apart. Single touches go through ComputeFtr, while an enrolment feeds
 * one session with ComputeRegFtr and then RegisterStep for each touch.
 */
#include "testing/synthetic_enrolment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>

#include "alg_template_api.h"
#include "sim/finger/impression.h"

namespace synthetic {

namespace {

// Reach of the enrolment touches and of the probes, master pixels.
constexpr double kEnrolmentReach = 16;
// Probes range slightly wider than enrolment touches in both offset and turn, so a probe can fall
// outside the range the enrolled views were drawn from.
constexpr double kProbeReach = 18;
constexpr double kMaxProbeRotation = 0.25;  // radians
constexpr double kMaxEnrolmentRotation = 0.2;
constexpr double kMinProbeCoverage = 0.7;
// Difference-map counts where skin touches the sensor, and the further
// counts of a fully pressed ridge.
constexpr double kTouchedDifference = 20;
constexpr double kRidgeDifference = 22;
// The trusted application's enrolment settings.
constexpr int32_t kEnrolMinSteps = 0;
constexpr int32_t kEnrolOverlapLimit = 90;
// Skin between dry and wet: the captures an enrolment would keep.
constexpr double kMaxMoisture = 0.3;

// Seeded by the finger number alone, so enrolment and probe touches of a finger share one base
// point whatever the data set's seed. Finger 0 uses seed 17 and finger 1 seed 7936. The braces fix
// the order of the draws: x first, then y.
sim::finger::Point basePoint(int finger) {
  std::mt19937_64 random(static_cast<std::uint64_t>(finger) * 7919 + 17);
  std::uniform_real_distribution<double> jitter(-20, 20);
  return {sim::finger::kMasterWidth / 2.0 + jitter(random), sim::finger::kMasterHeight / 2.0 + jitter(random)};
}

// The capture stays in scope through ComputeFtr because the image only points at its pixels. On
// failure the handle is released before the throw.
FtrRecord* touchFeatures(sim::finger::Dataset& dataset, int finger, const sim::finger::Touch& touch) {
  Capture capture = renderCapture(dataset, finger, touch);
  FpImage image = capture.image();
  FtrHandle* handle = CreateFtr();
  if (handle == nullptr || ComputeFtr(&image, handle) != ALG_OK) {
    if (handle != nullptr) DestroyFtr(&handle);
    throw std::runtime_error("features of a synthetic touch");
  }
  // Take the record out of the handle and leave an empty one behind.
  FtrRecord* features = *handle->ftr;
  *handle->ftr = newFtrRecord();
  // The handle now holds only the replacement record, so destroying it leaves the returned
  // features to the caller.
  DestroyFtr(&handle);
  return features;
}

}  // namespace

// The result borrows the pixels, so the Capture must outlive it and its buffer must not be resized
// meanwhile.
FpImage Capture::image() {
  return FpImage{enhanced.pixels.data(), static_cast<int16_t>(enhanced.width),
                 static_cast<int16_t>(enhanced.height), 8, 1, 1, 1};
}

Capture renderCapture(sim::finger::Dataset& dataset, int finger, const sim::finger::Touch& touch) {
  Capture capture;
  capture.impression = sim::finger::renderImpression(dataset.master(finger), touch);
  capture.enhanced = sim::finger::enhancedImage(capture.impression);
  capture.diffMap.resize(capture.impression.contact.size());
  for (size_t i = 0; i < capture.diffMap.size(); ++i) {
    // The mask, not the strength, decides whether skin touches: strength 0 under the mask still
    // gives 20, strength 0.5 gives 31 and strength 1 gives 42.
    const double contact = capture.impression.contactMask[i] != 0 ? kTouchedDifference + kRidgeDifference * capture.impression.contact[i] : 0;
    capture.diffMap[i] = static_cast<std::uint8_t>(std::lround(contact));
  }
  return capture;
}

sim::finger::DatasetOptions datasetOptions(std::uint64_t seed, int fingers, int probes) {
  sim::finger::DatasetOptions options;
  options.seed = seed;
  options.fingers = fingers;
  // With 5 probes this is 21 impressions: 0 to 15 for enrolment, 16 to 20 for probes.
  options.impressionsPerFinger = kEnrolmentTouches + probes;
  return options;
}

sim::finger::Touch enrolmentTouch(sim::finger::Dataset& dataset, int finger, int touch) {
  sim::finger::Touch t = dataset.touch(finger, touch);
  std::mt19937_64 random(dataset.impressionSeed(finger, touch, 2));
  std::uniform_real_distribution<double> offset(-kEnrolmentReach, kEnrolmentReach);
  std::uniform_real_distribution<double> turn(-kMaxEnrolmentRotation, kMaxEnrolmentRotation);
  const sim::finger::Point base = basePoint(finger);
  // The draws are separate statements in a fixed order, dx, dy, then the turn. Swapping them would
  // change every synthetic enrolment.
  const double dx = offset(random);
  const double dy = offset(random);
  t.center = {base.x + dx, base.y + dy};
  t.rotation = turn(random);
  t.moisture = std::clamp(t.moisture, -kMaxMoisture, kMaxMoisture);
  return t;
}

FtrRecord* viewFeatures(sim::finger::Dataset& dataset, int finger, int touch) {
  return touchFeatures(dataset, finger, enrolmentTouch(dataset, finger, touch));
}

sim::finger::Touch probeTouch(sim::finger::Dataset& dataset, int finger, int probe) {
  // Probe 0 is impression 16, the first one after the enrolment touches.
  const int impression = kEnrolmentTouches + probe;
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
  // Raises only low values: a drawn coverage of 0.4 becomes 0.7, while 0.9 stays. Enrolment
  // touches have no such floor.
  touch.coverage = std::max(touch.coverage, kMinProbeCoverage);
  return touch;
}

FtrRecord* probeFeatures(sim::finger::Dataset& dataset, int finger, int probe) {
  return touchFeatures(dataset, finger, probeTouch(dataset, finger, probe));
}

TemplateHandle* enrolFinger(sim::finger::Dataset& dataset, int finger, double* stepSeconds,
                            std::vector<sim::finger::Impression>* viewImpressions) {
  RegSession* session = CreateRegSession();
  if (session == nullptr) throw std::runtime_error("enrolment session");
  for (int t = 0; t < kEnrolmentTouches; ++t) {
    Capture capture = renderCapture(dataset, finger, enrolmentTouch(dataset, finger, t));
    FpImage image = capture.image();
    RegStepInfo info{};
    int32_t added = 0, overlap = 0;
    // Runs before the clock starts, so stepSeconds leaves out the feature computation. Its result
    // is checked together with the step's below.
    const int32_t computed = ComputeRegFtr(&image, session);
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = RegisterStep(session, &image, capture.diffMap.data(), &info, &added, &overlap,
                                        kEnrolMinSteps, kEnrolOverlapLimit);
    if (stepSeconds != nullptr) {
      *stepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Any other status lets the loop go on, so a refused touch costs a view but not the enrolment.
    if (computed != ALG_OK || status == ALG_BAD_PARAM || status == ALG_NO_MEMORY) {
      TemplateHandle* own = nullptr;
      // The session's template is fetched first because the teardown takes both handles.
      GetRegTemplate(session, &own);
      DestroyRegSession(&session, &own);
      throw std::runtime_error("enrolment step of a synthetic touch");
    }
    // Only touches that became a view are recorded, which keeps the list's indices equal to the
    // view indices.
    if (viewImpressions != nullptr && added == 1) viewImpressions->push_back(capture.impression);
  }
  // Stored and read back as the trusted application keeps it; the session
  // and its own template go.
  TemplateHandle* own = nullptr;
  GetRegTemplate(session, &own);
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedTemplateSize(own)));
  TemplateHandle* stored = nullptr;
  const bool ok = SerializeTemplate(own, blob.data()) == ALG_OK &&
                  DeserializeTemplate(blob.data(), static_cast<int32_t>(blob.size()), &stored) == ALG_OK;
  // Released before the result is checked, so success and failure share one teardown. The
  // serialized bytes no longer need the session.
  DestroyRegSession(&session, &own);
  if (!ok) throw std::runtime_error("stored synthetic template");
  return stored;
}

}  // namespace synthetic
