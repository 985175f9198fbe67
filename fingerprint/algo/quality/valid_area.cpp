/*
 * Turns a byte difference map into a coverage percentage in passes over the pixels: a threshold
 * from the mean of the significant values, a 32-bit copy with low pixels raised to 255, then
 * smoothing in place and a count.
 */
#include "quality/valid_area.h"

#include "quality/mirror_smoothing.h"

namespace {

constexpr uint8_t kSignificant = 10;  // differences above this count for the mean
constexpr int32_t kValidLevel = 100;  // smoothed values up to this are valid
constexpr int32_t kNotValid = 255;

}  // namespace

bool computeValidArea(const AlgImage* diffMap, int32_t* area) {
  if (diffMap->elemBytes != 1) return true;
  const int32_t n = diffMap->width * diffMap->height;
  if (n <= 0) {
    *area = 0;
    return true;
  }
  const auto* d = static_cast<const uint8_t*>(diffMap->data);
  int64_t sum = 0;
  int64_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (d[i] > kSignificant) {
      sum += d[i];
      ++count;
    }
  }
  // Significant values 30 and 60 average 45, so the threshold is 15 and a pixel of 14 becomes 255
  // while 15 stays.
  const int64_t threshold = (count == 0 ? 0 : sum / count) / 3;
  AlgImage* work = createImage(diffMap->width, diffMap->height, 4);
  bool ok = work != nullptr;
  if (ok) {
    auto* v = static_cast<int32_t*>(work->data);
    for (int32_t i = 0; i < n; ++i) v[i] = d[i] < threshold ? kNotValid : d[i];
    ok = tableSmooth(v, diffMap->height, diffMap->width);
    if (ok) {
      int64_t valid = 0;
      for (int32_t i = 0; i < n; ++i) valid += v[i] <= kValidLevel ? 1 : 0;
      *area = static_cast<int32_t>((valid * 100) / n);
    }
  }
  if (!ok) *area = 0;
  releaseImageRef(&work);
  return ok;
}
