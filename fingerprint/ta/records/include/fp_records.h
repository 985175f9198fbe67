// The registered-template records of the active user and their match order.
//
// Five records mirror the five items of g_feature_table: record index i
// holds item i, and its number is i + 1. A record owns its template handle
// (DestroyTemplate when it is replaced, cleared or released). A record that
// becomes free has its featureID and secure_user_id cleared, so no finger ID
// of a previous user or of a broken finger can be reported.
//
// The match order lists record numbers, most recently matched or saved
// first; it ends at the first 0 and holds each number at most once.
// Recognition walks it from the front and uses the registered records.
//
// Single-threaded: only command handlers touch this state.
#ifndef FINGERPRINT_TA_RECORDS_FP_RECORDS_H_
#define FINGERPRINT_TA_RECORDS_FP_RECORDS_H_

#include <stdint.h>

#include "alg_api.h"
#include "fp_feature_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FP_RECORDS FP_FEATURE_ITEMS

// Record status.
#define FP_RECORD_UNLOADED 0    // before the first load
#define FP_RECORD_FREE 1
#define FP_RECORD_REGISTERED 2  // holds a template
#define FP_RECORD_RESERVED 3    // for the enrolment in progress

// Results of saveRegistTemp.
#define FP_SAVE_NO_SESSION (-130)  // a record is reserved but no enrolment runs

typedef struct FpRegisterRecord {
  int32_t featureID;        // finger ID as in the table; 0 when cleared
  uint64_t secure_user_id;  // the token's user id on a match; 0 when cleared
  int32_t status;           // FP_RECORD_*
  TemplateHandle* tmpl;     // owned; null when the record holds none
  int32_t needUpdate;       // the template must be stored again
} FpRegisterRecord;

extern FpRegisterRecord gFpRegisterRecords[FP_RECORDS];
extern int32_t matchOrder[FP_RECORDS];
// The record number moveElemtToFront moves; callers set it first.
extern int32_t g_lastMatchRecord;
// The enrolment session in progress, or null; the enrolment commands create
// it, saveRegistTemp and the cancel command destroy it.
extern RegSession* tempe_session;

// Moves g_lastMatchRecord to the front of the match order; when it is not
// in the list the last entry is dropped to make room. A value outside 1 to
// 5 changes nothing.
void moveElemtToFront(void);

// Removes record number n from the match order (nothing when absent).
void deleteElemt(int32_t n);

// Puts record number n into the first 0 entry when it is not listed yet
// (nothing when the list is full), as a load does.
void addElemt(int32_t n);

void clearMatchOrder(void);

// Loads the user's table and every template into the records: a record
// whose item is in use becomes registered with the template of its main
// file, else of its backup; any other record becomes free. A finger whose
// files are empty or fail their CRC is removed from the table for good.
// Returns 0. Returns -1 when the table cannot be loaded (records and match
// order unchanged), or when a template cannot be read now (storage failure
// or no memory): the records before it stay loaded, it and the later ones
// become free (they may hold another user's templates), the table keeps
// the finger.
int LoadRegistTemps(int32_t user);

// Frees the record holding featureID: template destroyed, featureID,
// secure_user_id and needUpdate 0. The match order is the caller's. Returns
// 0, or -1 (nothing changed) when no record holds it.
int clearRegistRecord(int32_t featureID);

// After a change of active user: makes sure the user's table exists,
// gLoadFeatureSuccess = that result; on success clears the match order and
// loads the records; then sends kernel notification 3 with the registered
// finger IDs. Returns 0; -1 for a negative user, which changes nothing and
// sends nothing.
int vkp_data_init(int32_t user);

// Loads the user's table and templates as vkp_data_init does when none was
// loaded yet (gLoadFeatureSuccess is -1) or force is 1; nothing otherwise
// and nothing for a negative user.
void checkFeatureLoaded(int32_t user, int32_t force);

// Reserves a record for an enrolment. Returns the finger ID the save will
// give (the table's next ID): an existing reservation is reused when the
// next ID is not -1, else the first free record is reserved; -1 when none
// is free.
int reserveRegistRecord(void);

// Stores the finished enrolment of tempe_session in the reserved record and
// in storage, and ends the session. Returns the record number (1 to 5) with
// out[0] = the new featureID; 0 when no record is reserved (a session is
// then discarded), when out is null, or when the template cannot be
// serialised (no memory, an empty enrolment): the reservation and the
// session then stay for another try and out is unchanged;
// FP_SAVE_NO_SESSION; FP_STORE_FAILED when storage failed, the finger then
// stays registered in memory.
int saveRegistTemp(int32_t* out, uint64_t secure_user_id);

// Stores a learned template of the finger in item `index`. The template
// stays the caller's. Returns 0, or -1 when it could not be stored.
int updateTemplate(int32_t featureID, int32_t index, uint64_t secure_user_id, TemplateHandle* tmpl);

// Frees every registered record (templates destroyed, IDs cleared) and
// removes its number from the match order. Returns 0.
int releaseAllTemplates(void);

// Stores again each registered record with needUpdate set and clears the
// flag. Returns 0, or -1 when a store failed.
int flushAllTemplates(void);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_RECORDS_FP_RECORDS_H_
