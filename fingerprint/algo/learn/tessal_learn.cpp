// tessalLearn: the library entry of template learning (alg_template_api.h).
#include "alg_template_api.h"
#include "core/alg_memory.h"
#include "enrol/mosaic.h"
#include "learn/learn_template.h"

namespace {

bool isFrameImage(const FpImage* image) {
  return image->data != nullptr && image->width == kViewSide && image->height == kViewSide &&
         image->bitsPerPixel == 8 && image->channels == 1;
}

// A feature record learning can store: its packed 10 × 80 binary image and
// a keypoint count within the record.
bool isStorableProbe(const FtrRecord* probe) {
  const AlgImage* image = probe->image;
  // The null tests on the image and its data come first because the later terms read through those
  // pointers. The caller has already rejected a null probe.
  return image != nullptr && image->data != nullptr && image->width == kViewSquareBytes &&
         image->height == kViewSide && image->elemBytes == 1 && probe->nKeypoints >= 0 &&
         probe->nKeypoints <= kMaxKeypoints && probe->flag0Count >= 0 && probe->flag0Count <= probe->nKeypoints;
}

bool isTransform(const AlgImage* t) {
  return t != nullptr && t->data != nullptr && t->width == 3 && t->height == 3 && t->elemBytes == 4;
}

}  // namespace

int32_t tessalLearn(FpImage* image, FtrRecord** probe, MatchInfo** matchInfo, TemplateHandle* templates[],
                    int32_t TemplateIdx, int32_t whichPatch, int32_t* update) {
  if (image == nullptr || probe == nullptr || *probe == nullptr || matchInfo == nullptr || *matchInfo == nullptr ||
      templates == nullptr || update == nullptr) {
    return ALG_BAD_PARAM;
  }
  // Tested before the transform, so a probe for which nothing was proposed returns ALG_NO_UPDATE
  // even when its transform is null.
  if (*update == kLearnNoMemory) return ALG_NO_UPDATE;
  // The array comes without a length, so only a negative index can be refused here; keeping
  // TemplateIdx below the array's end is up to the caller.
  if (!isTransform((*matchInfo)->transform) || TemplateIdx < 0 || templates[TemplateIdx] == nullptr) {
    return ALG_BAD_PARAM;
  }
  TemplateRecord* rec = templates[TemplateIdx]->record;
  // The order matters: whichPatch is held within nViews before it indexes views.
  if (rec == nullptr || rec->nViews == 0 || rec->nViews > kMaxTemplateViews || whichPatch < 0 ||
      whichPatch >= static_cast<int32_t>(rec->nViews) || rec->views[whichPatch] == nullptr ||
      !isFrameImage(image) || !isStorableProbe(*probe)) {
    return ALG_BAD_PARAM;
  }
  // learnTemplate takes an AlgImage, so the capture is copied before the template is touched. A
  // failed copy is reported through *update, with ALG_OK as the status, just as learnTemplate
  // reports its own lack of memory.
  AlgImage* copy = createImage(image->width, image->height, 1);
  if (copy == nullptr) {
    *update = kLearnNoMemory;
    return ALG_OK;
  }
  alg_memcpy(copy->data, image->data, static_cast<size_t>(copy->size));
  learnTemplate(copy, *probe, *matchInfo, rec, update, whichPatch);
  releaseImage(copy);
  return ALG_OK;
}
