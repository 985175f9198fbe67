// Grows a ridge pattern that follows a PatternModel.
//
// Seeded noise is filtered again and again with an oriented band-pass
// (Gabor) kernel tuned, pixel by pixel, to the model's ridge direction and
// period, and clipped after every pass. The pattern locks into parallel
// ridges wherever it can; where the direction or period field forces ridges
// to appear or vanish, endings and bifurcations form, as on skin.
#ifndef SIM_FINGER_SRC_RIDGE_GROWTH_H_
#define SIM_FINGER_SRC_RIDGE_GROWTH_H_

#include <vector>

#include "pattern_model.h"
#include "random.h"

namespace sim::finger {

// The ridge signal of a `width` × `height` print, row-major: about +1 on
// ridge centres and −1 in valleys. Draws the starting noise from `random`.
std::vector<float> growRidges(const PatternModel& model, int width, int height, Random& random);

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_RIDGE_GROWTH_H_
