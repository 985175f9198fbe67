// The records themselves: clearing, reserving, releasing and flushing.
#include "alg_template_api.h"
#include "fp_log.h"
#include "fp_records.h"
#include "record_release.h"

// Holds the records and moves them between free, reserved and registered. Static storage starts
// them all as unloaded, so nothing can be reserved until a load has freed some. Clearing and
// releasing both go through freeRecord, but only releaseAllTemplates also updates the match order;
// flushing passes changed templates to updateTemplate.
FpRegisterRecord gFpRegisterRecords[FP_RECORDS];
RegSession* tempe_session = nullptr;

// Works from any status. The template must be destroyed before the pointer is cleared, as the
// record is its owner.
void freeRecord(FpRegisterRecord& record) {
  if (record.tmpl != nullptr) DestroyTemplate(&record.tmpl);
  record.tmpl = nullptr;
  record.featureID = 0;
  record.secure_user_id = 0;
  record.status = FP_RECORD_FREE;
  record.needUpdate = 0;
}

extern "C" int clearRegistRecord(int32_t featureID) {
  // Only a registered record holds a finger: free ones all carry ID 0.
  for (FpRegisterRecord& record : gFpRegisterRecords) {
    if (record.status == FP_RECORD_REGISTERED && record.featureID == featureID) {
      freeRecord(record);
      return 0;
    }
  }
  return -1;
}

// The first pass covers all records, so a reservation wins over an earlier free record: with
// statuses 2, 1, 3 and next ID 7 it returns 7 and the second record stays free.
extern "C" int reserveRegistRecord(void) {
  for (const FpRegisterRecord& record : gFpRegisterRecords) {
    // The reservation of an earlier, cancelled enrolment is reused.
    if (record.status == FP_RECORD_RESERVED && g_feature_table.nextId != -1) return g_feature_table.nextId;
  }
  for (FpRegisterRecord& record : gFpRegisterRecords) {
    if (record.status == FP_RECORD_FREE) {
      record.status = FP_RECORD_RESERVED;
      return g_feature_table.nextId;
    }
  }
  return -1;
}

extern "C" int releaseAllTemplates(void) {
  for (int i = 0; i < FP_RECORDS; ++i) {
    FpRegisterRecord& record = gFpRegisterRecords[i];
    FP_LOG("releaseAllTemplates: gFpRegisterRecords[%d].status = %d\n", i, record.status);
    FP_LOG("releaseAllTemplates: gFpRegisterRecords[%d].needUpdate = %d\n", i, record.needUpdate);
    // A reserved record is left alone and keeps its place for the enrolment.
    if (record.status == FP_RECORD_REGISTERED) {
      freeRecord(record);
      // Index 0 is record number 1, because 0 ends the match order.
      deleteElemt(i + 1);
    }
  }
  return 0;
}

extern "C" int flushAllTemplates(void) {
  int result = 0;
  for (int i = 0; i < FP_RECORDS; ++i) {
    FpRegisterRecord& record = gFpRegisterRecords[i];
    FP_LOG("flushAllTemplates: gFpRegisterRecords[%d].status = %d\n", i, record.status);
    FP_LOG("flushAllTemplates: gFpRegisterRecords[%d].needUpdate = %d\n", i, record.needUpdate);
    if (record.status == FP_RECORD_REGISTERED && record.needUpdate != 0) {
      // A failed store doesn't stop the loop, and later successes leave the result at -1.
      if (updateTemplate(record.featureID, i, record.secure_user_id, record.tmpl) != 0) result = -1;
      record.needUpdate = 0;
    }
  }
  return result;
}
