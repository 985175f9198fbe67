// Storing an enrolled or a learned template.
#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_hooks.h"
#include "fp_log.h"
#include "fp_records.h"

namespace {

constexpr int kMallocFailLine = 303;

// The serialised blob of tmpl in a new fp_malloc buffer of *size bytes (the
// caller frees it), or null when the template is empty or memory runs out.
uint8_t* serialise(TemplateHandle* tmpl, int32_t* size) {
  *size = GetSerializedTemplateSize(tmpl);
  if (*size <= 0) return nullptr;
  auto* buffer = static_cast<uint8_t*>(fp_malloc(static_cast<size_t>(*size)));
  if (buffer == nullptr) {
    FP_LOG_ALWAYS("tee malloc fail %d.\n", kMallocFailLine);
    return nullptr;
  }
  if (SerializeTemplate(tmpl, buffer) != ALG_OK) {
    fp_free(buffer);
    return nullptr;
  }
  return buffer;
}

// Ends the enrolment session together with its template.
void endSession() {
  TemplateHandle* own = nullptr;
  GetRegTemplate(tempe_session, &own);
  DestroyRegSession(&tempe_session, &own);
  tempe_session = nullptr;
}

}  // namespace

extern "C" int saveRegistTemp(int32_t* out, uint64_t secure_user_id) {
  if (out == nullptr) return 0;
  FP_LOG("%s, featureID = %d\n", "saveRegistTemp", out[0]);
  FP_LOG("%s, secure_user_id = %llu\n", "saveRegistTemp", static_cast<unsigned long long>(secure_user_id));
  int index = 0;
  while (index < FP_RECORDS && gFpRegisterRecords[index].status != FP_RECORD_RESERVED) ++index;
  if (index == FP_RECORDS) {
    if (tempe_session != nullptr) endSession();
    return 0;
  }
  if (tempe_session == nullptr) {
    FP_LOG_ALWAYS("why the RESERVED item,tempe_session==NULL!\n\n");
    return FP_SAVE_NO_SESSION;
  }
  TemplateHandle* enrolled = nullptr;
  GetRegTemplate(tempe_session, &enrolled);
  int32_t size = 0;
  uint8_t* buffer = serialise(enrolled, &size);
  // The record gets its own copy, so the session can go with its template.
  TemplateHandle* copy = nullptr;
  if (buffer == nullptr || DeserializeTemplate(buffer, size, &copy) != ALG_OK) {
    // Nothing is touched: the reservation and the session stay for a retry.
    fp_free(buffer);
    return 0;
  }
  FpRegisterRecord& record = gFpRegisterRecords[index];
  if (record.tmpl != nullptr) DestroyTemplate(&record.tmpl);
  record.tmpl = copy;
  endSession();

  int32_t featureID = g_feature_table.nextId;
  out[0] = featureID;
  record.featureID = featureID;
  record.secure_user_id = secure_user_id;
  record.status = FP_RECORD_REGISTERED;
  // Saving rewrites the table and reloads every record from storage.
  int result = index + 1;
  if (save_FeatureItem(g_feature_table.userId, index, featureID, secure_user_id, buffer, size) != size) {
    FP_LOG_ALWAYS("save_FeatureItem Error!!\n");
    result = FP_STORE_FAILED;
  }
  fp_free(buffer);
  return result;
}

extern "C" int updateTemplate(int32_t featureID, int32_t index, uint64_t secure_user_id, TemplateHandle* tmpl) {
  int32_t size = 0;
  uint8_t* buffer = serialise(tmpl, &size);
  if (buffer == nullptr) return -1;
  FP_LOG("gFpRegisterRecords[%p]\n", static_cast<void*>(tmpl));
  int written = update_FeatureItem(g_feature_table.userId, index, featureID, secure_user_id, buffer, size);
  fp_free(buffer);
  return written == size ? 0 : -1;
}
