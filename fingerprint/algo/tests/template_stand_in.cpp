// Minimal newTemplate and freeTemplate for the session tests while the
// template record code is not part of the library: an all-zero record from
// the hooks.
#include "alg_memory.h"
#include "template_record.h"

TemplateRecord* newTemplate() {
  auto* record = static_cast<TemplateRecord*>(alg_malloc(sizeof(TemplateRecord)));
  if (record != nullptr) alg_memset(record, 0, sizeof(TemplateRecord));
  return record;
}

void freeTemplate(TemplateRecord** record) {
  alg_free(*record);
  *record = nullptr;
}
