// Templates of synthetic fingers for recognition tests and benchmarks.
//
// A template here is built directly from the features of chosen impressions
// (one view per impression, in the order given, all links placeholders, no
// mosaic): what recognition reads of an enrolled template, without the
// enrolment step's selection.
#ifndef FINGERPRINT_ALGO_TESTS_SYNTHETIC_ENROLMENT_H_
#define FINGERPRINT_ALGO_TESTS_SYNTHETIC_ENROLMENT_H_

#include <vector>

#include "alg_api.h"
#include "ftr_record.h"
#include "sim/finger/dataset.h"

namespace synthetic {

// The features of impression (finger, impression) as ComputeFtr computes
// them. The caller owns the record (freeFtrRecord). Throws
// std::runtime_error when the features cannot be computed.
FtrRecord* impressionFeatures(sim::finger::Dataset& dataset, int finger, int impression);

// A template whose views are the features of the given impressions of
// finger. The caller owns the handle (DestroyTemplate). Throws
// std::runtime_error when it cannot be built.
TemplateHandle* enrolImpressions(sim::finger::Dataset& dataset, int finger,
                                 const std::vector<int>& impressions);

}  // namespace synthetic

#endif  // FINGERPRINT_ALGO_TESTS_SYNTHETIC_ENROLMENT_H_
