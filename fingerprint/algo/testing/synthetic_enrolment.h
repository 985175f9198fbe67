// Templates and probes of synthetic fingers for recognition tests and
// benchmarks.
//
// Each finger is touched around one base point of its master print. The
// template's views come from touches on a 3 × 3 grid about that point (full
// contact, nearly upright), one view per touch, all links placeholders and no
// mosaic: what recognition reads of an enrolled template, without the
// enrolment step's selection. Probes are touches anywhere within the grid,
// turned by up to about 14 degrees, with at least 70 % contact. Pressure,
// contrast, noise and distortion vary per touch as the data set draws them;
// moisture too, within the normal range (very dry and very wet skin, which
// quality checks turn away before matching, are left out). The same data set
// and indices always give the same bytes.
#ifndef FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_
#define FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_

#include "alg_api.h"
#include "features/ftr_record.h"
#include "sim/finger/dataset.h"

namespace synthetic {

// Views of a template: the touches of the 3 × 3 grid.
inline constexpr int kTemplateViews = 9;

// Data set options for fingers with probes held-out touches each.
sim::finger::DatasetOptions datasetOptions(std::uint64_t seed, int fingers, int probes);

// The features of probe `probe` (0 ..) of finger, as ComputeFtr computes
// them. The caller owns the record (freeFtrRecord). Throws
// std::runtime_error when the features cannot be computed.
FtrRecord* probeFeatures(sim::finger::Dataset& dataset, int finger, int probe);

// The features of the touch behind view `view` (0 .. kTemplateViews − 1).
FtrRecord* viewFeatures(sim::finger::Dataset& dataset, int finger, int view);

// The template of finger. The caller owns the handle (DestroyTemplate).
// Throws std::runtime_error when it cannot be built.
TemplateHandle* enrolFinger(sim::finger::Dataset& dataset, int finger);

}  // namespace synthetic

#endif  // FINGERPRINT_ALGO_TESTING_SYNTHETIC_ENROLMENT_H_
