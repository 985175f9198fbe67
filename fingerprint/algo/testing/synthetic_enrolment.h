// Templates and probes of synthetic fingers for recognition tests and
// benchmarks.
//
// Each finger is touched around one base point of its master print. A
// template is enrolled with RegisterStep from a sequence of touches placed
// as a person places them: within 16 pixels of that point, turned by up to
// about 11 degrees, some with partial contact (which the step may refuse).
// Probes are touches within 18 pixels of the point, turned by up to about
// 14 degrees, with at least 70 % contact. Pressure,
// contrast, noise and distortion vary per touch as the data set draws them;
// moisture too, within the normal range (very dry and very wet skin, which
// quality checks turn away before matching, are left out). The same data set
// and indices always give the same bytes.
#ifndef FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_
#define FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_

#include <cstdint>
#include <vector>

#include "alg_api.h"
#include "features/ftr_record.h"
#include "sim/finger/dataset.h"

namespace synthetic {

// Touches of an enrolment sequence.
inline constexpr int kEnrolmentTouches = 16;

// One touch as the trusted application hands it to the library: the
// enhanced capture and its difference map. The difference map is a plain
// model of a calibrated sensor without noise: 0 where no skin touches, else
// 20 + 22 × the skin-contact strength, rounded.
struct Capture {
  sim::finger::Impression impression;
  sim::finger::Image8 enhanced;
  std::vector<std::uint8_t> diffMap;
  FpImage image();  // points into enhanced
};

// Touch `touch` (0 .. kEnrolmentTouches − 1) of finger's enrolment sequence.
sim::finger::Touch enrolmentTouch(sim::finger::Dataset& dataset, int finger, int touch);

// The capture of a touch of finger.
Capture renderCapture(sim::finger::Dataset& dataset, int finger, const sim::finger::Touch& touch);

// Data set options for fingers with probes held-out touches each.
sim::finger::DatasetOptions datasetOptions(std::uint64_t seed, int fingers, int probes);

// Probe touch `probe` (0 ..) of finger.
sim::finger::Touch probeTouch(sim::finger::Dataset& dataset, int finger, int probe);

// The features of probe `probe` (0 ..) of finger, as ComputeFtr computes
// them. The caller owns the record (freeFtrRecord). Throws
// std::runtime_error when the features cannot be computed.
FtrRecord* probeFeatures(sim::finger::Dataset& dataset, int finger, int probe);

// The features of enrolment touch `touch`; touch 0 is always view 0.
FtrRecord* viewFeatures(sim::finger::Dataset& dataset, int finger, int touch);

// The template of finger, enrolled from its sequence with the trusted
// application's enrolment settings (minSteps 0, overlap limit 90), as the
// trusted application stores it. The caller owns the handle
// (DestroyTemplate). Throws std::runtime_error when it cannot be built.
// When stepSeconds is given, the time spent in RegisterStep is added to it;
// when viewImpressions is given, it receives the impression behind each view
// of the template, in view order.
TemplateHandle* enrolFinger(sim::finger::Dataset& dataset, int finger, double* stepSeconds = nullptr,
                            std::vector<sim::finger::Impression>* viewImpressions = nullptr);

}  // namespace synthetic

#endif  // FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_
