/*
 * Builds empty templates and tears filled ones down. A record is zeroed first, then its
 * information block gets the defaults that are not zero; release visits just the slots counted by
 * nViews and nLinks.
 */
#include "template/template_record.h"

#include "core/alg_image.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"

namespace {

void resetTemplateInfo(TemplateInfo* info) {
  alg_memset(info, 0, sizeof(TemplateInfo));
  for (int32_t& entry : info->viewOrder) entry = kNoView;
  info->viewOrderEnd = kNoView;
  // The copied size includes the terminating NUL, and the zeroed rest pads the field.
  alg_memcpy(info->version, kTemplateVersion, sizeof(kTemplateVersion));
}

}  // namespace

TemplateRecord* newTemplate() {
  auto* record = static_cast<TemplateRecord*>(alg_malloc(sizeof(TemplateRecord)));
  if (record == nullptr) return nullptr;
  alg_memset(record, 0, sizeof(TemplateRecord));
  resetTemplateInfo(&record->info);
  return record;
}

void freeTemplate(TemplateRecord** record) {
  TemplateRecord* rec = *record;
  for (uint32_t v = 0; v < rec->nViews; ++v) freeFtrRecord(&rec->views[v]);
  for (uint32_t l = 0; l < rec->nLinks; ++l) {
    releaseImageRef(&rec->links[l]->transform);
    alg_free(rec->links[l]);
  }
  releaseImageRef(&rec->mosaic);
  alg_free(rec);
  *record = nullptr;
}
