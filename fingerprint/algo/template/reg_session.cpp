// Creation, template access and destruction of enrolment sessions.
#include "alg_api.h"
#include "core/alg_memory.h"
#include "features/ftr_record.h"
#include "template/template_record.h"

RegSession* CreateRegSession() {
  auto* session = static_cast<RegSession*>(alg_malloc(sizeof(RegSession)));
  auto* cell = static_cast<TemplateHandle**>(alg_malloc(sizeof(TemplateHandle*)));
  auto* handle = static_cast<TemplateHandle*>(alg_malloc(sizeof(TemplateHandle)));
  TemplateRecord* record =
      session != nullptr && cell != nullptr && handle != nullptr ? newTemplate() : nullptr;
  if (record == nullptr) {
    alg_free(handle);
    alg_free(cell);
    alg_free(session);
    return nullptr;
  }
  handle->record = record;
  *cell = handle;
  session->tmpl = cell;
  session->ftr = nullptr;
  session->maxSteps = kRegMaxSteps;
  session->steps = 0;
  session->progress = 0;
  return session;
}

int32_t GetRegTemplate(RegSession* s, TemplateHandle** out) {
  if (s == nullptr || s->tmpl == nullptr || out == nullptr) return ALG_BAD_PARAM;
  *out = *s->tmpl;
  return ALG_OK;
}

int32_t DestroyRegSession(RegSession** sp, TemplateHandle** tp) {
  if (sp == nullptr || *sp == nullptr || tp == nullptr) return ALG_BAD_PARAM;
  RegSession* session = *sp;
  if (*tp == nullptr || (*tp)->record == nullptr) {
    // An allocated empty handle would otherwise be lost with the pointer.
    if (session->tmpl != nullptr && *session->tmpl == *tp) *session->tmpl = nullptr;
    alg_free(*tp);
    *tp = nullptr;
    return ALG_BAD_PARAM;
  }

  if (session->ftr != nullptr) {
    freeFtrRecord(session->ftr);
    alg_free(session->ftr);
  }
  // Only the session's own template goes with it: a different handle passed
  // by mistake belongs to the caller and stays alive.
  TemplateHandle* own = session->tmpl != nullptr ? *session->tmpl : nullptr;
  if (own != nullptr) {
    if (own->record != nullptr) freeTemplate(&own->record);
    alg_free(own);
  }
  if (*tp == own) *tp = nullptr;
  alg_free(session->tmpl);
  alg_free(session);
  *sp = nullptr;
  return ALG_OK;
}
