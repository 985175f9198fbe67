#include "match/orientation_filter.h"

#include <cstdlib>

#include "core/alg_memory.h"
#include "core/angle_wrap.h"

namespace {

// A pair deviating from the others' mean by this window (both ends included)
// is an outlier; beyond its upper end the deviation wraps round the circle.
constexpr int32_t kMinOutlierDeviation = 1025;
constexpr int32_t kMaxOutlierDeviation = kTwoPiQ12 - kMinOutlierDeviation;

struct PairRotation {
  int32_t rotation;
  int32_t position;  // entry in the caller's lists
  bool active;
};

// Rounded mean of the active rotations, truncated toward zero; 0 when none.
int32_t activeMean(const PairRotation* pairs, int32_t count) {
  int32_t sum = 0;
  int32_t active = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!pairs[i].active) continue;
    sum += pairs[i].rotation;
    ++active;
  }
  return active == 0 ? 0 : (sum + active / 2) / active;
}

bool anyActive(const PairRotation* pairs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (pairs[i].active) return true;
  }
  return false;
}

// The active pair farthest from mean, the first on ties; -1 when every
// active pair sits on the mean.
int32_t farthestFromMean(const PairRotation* pairs, int32_t count, int32_t mean) {
  int32_t worst = -1;
  int32_t worstDeviation = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!pairs[i].active) continue;
    const int32_t deviation = std::abs(pairs[i].rotation - mean);
    if (deviation > worstDeviation) {
      worst = i;
      worstDeviation = deviation;
    }
  }
  return worst;
}

}  // namespace

void filterByOrientation(const FtrRecord* view, const FtrRecord* probe, int32_t viewIdx[],
                         int32_t probeIdx[], int32_t n) {
  if (n <= 0) return;
  auto* pairs = static_cast<PairRotation*>(alg_malloc(sizeof(PairRotation) * n));
  if (pairs == nullptr) return;
  int32_t count = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (viewIdx[j] == -1) continue;
    const int32_t rotation = view->points[viewIdx[j]].angle - probe->points[probeIdx[j]].angle;
    pairs[count++] = {wrapAngleOnce(rotation), j, true};
  }

  while (anyActive(pairs, count)) {
    const int32_t worst = farthestFromMean(pairs, count, activeMean(pairs, count));
    if (worst < 0) break;
    pairs[worst].active = false;
    const int32_t deviation = std::abs(pairs[worst].rotation - activeMean(pairs, count));
    if (deviation < kMinOutlierDeviation || deviation > kMaxOutlierDeviation) {
      pairs[worst].active = true;
      break;
    }
  }

  for (int32_t i = 0; i < count; ++i) {
    if (pairs[i].active) continue;
    viewIdx[pairs[i].position] = -1;
    probeIdx[pairs[i].position] = -1;
  }
  alg_free(pairs);
}
