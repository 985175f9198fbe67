// RegisterStep: the gates of one enrolment step, the view insertion and the
// session's progress.
#include "alg_api.h"
#include "core/alg_memory.h"
#include "enrol/enrol_view.h"
#include "core/fp_image.h"
#include "features/ftr_record.h"
#include "quality/image_quality.h"
#include "quality/valid_area.h"
#include "template/template_record.h"

namespace {

// Captures must cover more of the sensor than this (percent) and be of
// better quality than this.
constexpr uint32_t kMinValidArea = 80;
constexpr int32_t kMinQuality = 65;
constexpr int32_t kFullProgress = 100;

TemplateRecord* sessionTemplate(const RegSession* s) {
  if (s->tmpl == nullptr || *s->tmpl == nullptr) return nullptr;
  return (*s->tmpl)->record;
}

// Grades the capture: quality and valid area. False when memory runs out.
bool grade(const FpImage* enhanced, const uint8_t* diffMap, int32_t* quality, int32_t* area) {
  AlgImage* capture = copyFpImage(enhanced);
  AlgImage* map = createImage(enhanced->width, enhanced->height, 1);
  bool ok = capture != nullptr && map != nullptr;
  if (ok) {
    alg_memcpy(map->data, diffMap, static_cast<size_t>(map->size));
    // The foreground share that computeQuality also reports is not used.
    int32_t share = 0;
    ok = computeQuality(capture, quality, &share) && computeValidArea(map, area);
  }
  releaseImageRef(&capture);
  releaseImageRef(&map);
  return ok;
}

int32_t step(RegSession* s, FtrRecord* sample, FpImage* enhanced, uint8_t* diffMap, RegStepInfo* info,
             int32_t* added, int32_t* overlapPercent, int32_t minSteps, int32_t overlapLimit) {
  TemplateRecord* rec = sessionTemplate(s);
  if (added == nullptr || overlapPercent == nullptr || info == nullptr || diffMap == nullptr ||
      rec == nullptr || !isValidFpImage(enhanced)) {
    return ALG_BAD_PARAM;
  }
  *added = 0;
  *overlapPercent = 0;
  int32_t quality = 0, area = 0;
  if (!grade(enhanced, diffMap, &quality, &area)) return ALG_NO_MEMORY;
  info->quality = quality;
  info->area = area;
  if (static_cast<uint32_t>(area) <= kMinValidArea) return ALG_LOW_COVER;
  if (quality <= kMinQuality) return ALG_LOW_QUALITY;
  if (s->steps >= s->maxSteps) return ALG_ENROLL_FULL;

  if (enrollView(sample, rec, quality, added, overlapPercent, overlapLimit) != ALG_OK) return ALG_NO_MEMORY;
  if (*added != 1 && s->steps >= minSteps) return ALG_SAMPLE_REJECTED;
  s->steps = static_cast<int16_t>(s->steps + 1);
  const int32_t progress = (99 / s->maxSteps) * s->steps + s->steps;
  s->progress = progress < kFullProgress ? progress : kFullProgress;
  return ALG_OK;
}

}  // namespace

int32_t RegisterStep(RegSession* s, FpImage* enhanced, uint8_t* diffMap, RegStepInfo* info, int32_t* added,
                     int32_t* overlapPercent, int32_t minSteps, int32_t overlapLimit) {
  if (s == nullptr) return ALG_BAD_PARAM;
  FtrRecord* sample = s->ftr != nullptr ? *s->ftr : nullptr;
  const int32_t status = sample == nullptr ? ALG_BAD_PARAM
                                           : step(s, sample, enhanced, diffMap, info, added, overlapPercent,
                                                  minSteps, overlapLimit);
  // The sample is consumed on every path; an added view is a copy.
  if (s->ftr != nullptr) {
    freeFtrRecord(s->ftr);
    alg_free(s->ftr);
    s->ftr = nullptr;
  }
  return status;
}
