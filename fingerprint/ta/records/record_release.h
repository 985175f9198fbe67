// Freeing one registered-template record, shared by the record operations.
#ifndef FINGERPRINT_TA_RECORDS_RECORD_RELEASE_H_
#define FINGERPRINT_TA_RECORDS_RECORD_RELEASE_H_

#include "fp_records.h"

// The record becomes free: its template is destroyed and its featureID,
// secure_user_id and needUpdate become 0. The match order is not touched.
void freeRecord(FpRegisterRecord& record);

#endif  // FINGERPRINT_TA_RECORDS_RECORD_RELEASE_H_
