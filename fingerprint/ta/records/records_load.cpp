// Loading the active user's records from the feature table and the
// template files.
#include <string.h>

#include "alg_template_api.h"
#include "fp_feature_item.h"
#include "fp_log.h"
#include "fp_notify.h"
#include "fp_records.h"
#include "fp_state.h"
#include "record_release.h"

namespace {

// Kernel notification 3: the registered finger IDs in record order.
void notifyFingerList() {
  uint32_t ids[FP_RECORDS];
  uint32_t count = 0;
  for (const FpRegisterRecord& record : gFpRegisterRecords) {
    if (record.status == FP_RECORD_REGISTERED) ids[count++] = static_cast<uint32_t>(record.featureID);
  }
  fp_notify_finger_list(count, ids);
}

// init_fp_file, then on success a fresh match order and the records loaded.
void initAndLoad(int32_t user) {
  gLoadFeatureSuccess = init_fp_file(user);
  if (gLoadFeatureSuccess == 0) {
    clearMatchOrder();
    LoadRegistTemps(user);
  }
}

}  // namespace

extern "C" int LoadRegistTemps(int32_t user) {
  FP_LOG("LoadRegistTemps\n");
  if (load_FeatureTable(user) != 0) {
    FP_LOG_ALWAYS("load_FeatureTable failed!\n");
    return -1;
  }
  FeatureTable* table = get_FeatureTable(user);
  for (int i = 0; i < FP_RECORDS; ++i) {
    FpRegisterRecord& record = gFpRegisterRecords[i];
    FeatureItem& item = table->items[i];
    if (item.inUse != 1) {
      FP_LOG_ALWAYS("FeatureTable_item index = %d,not used\n", i);
      freeRecord(record);
      continue;
    }
    TemplateHandle* loaded = nullptr;
    int from = load_FeatureTemplate(user, i, &loaded);
    if (from == FP_TEMPLATE_FAILED) {
      // This record and the later ones may still hold another user's
      // templates: none of them may be matched.
      for (int j = i; j < FP_RECORDS; ++j) freeRecord(gFpRegisterRecords[j]);
      return -1;
    }
    if (from == FP_TEMPLATE_GONE || from == FP_TEMPLATE_BROKEN) {
      // The finger is removed for good. The table is written without a
      // reload: this load goes on with the next record, which gives what a
      // reload would.
      item.inUse = 0;
      if (update_FeatureTable(user, 0) != 0) {
        FP_LOG_ALWAYS("LoadRegistTemps,update_FeatureTable failed in item %d,remove it from table\n\n", i + 1);
      }
      if (from == FP_TEMPLATE_BROKEN) FP_LOG("LoadRegistTemps,CRC failed in item %d,remove it form table\n\n", i + 1);
      freeRecord(record);
      continue;
    }
    freeRecord(record);
    record.status = FP_RECORD_REGISTERED;
    record.featureID = item.featureID;
    record.secure_user_id = item.secure_user_id;
    record.tmpl = loaded;
    FP_LOG("addElemt[%d]\n", i + 1);
    addElemt(i + 1);
  }
  return 0;
}

extern "C" int vkp_data_init(int32_t user) {
  if (user < 0) {
    FP_LOG_ALWAYS("vkp_data_init: user %d refused\n", user);
    return -1;
  }
  initAndLoad(user);
  if (gLoadFeatureSuccess == 0) {
    FP_LOG("gLoadFeatureSuccess vkp_data_init!\n");
  } else {
    FP_LOG_ALWAYS("init_fp_file failed! %d\n", gLoadFeatureSuccess);
  }
  notifyFingerList();
  return 0;
}

extern "C" void checkFeatureLoaded(int32_t user, int32_t force) {
  if (user < 0 || (gLoadFeatureSuccess != -1 && force != 1)) return;
  initAndLoad(user);
  if (gLoadFeatureSuccess != 0) FP_LOG_ALWAYS("gLoadFeatureSuccess failed!\n");
  FP_LOG("gLoadFeatureSuccess[%d]!\n", gLoadFeatureSuccess);
}
