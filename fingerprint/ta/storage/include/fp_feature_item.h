// The template files of enrolled fingers: a main and a backup copy of each
// finger's serialised template, checked by the CRCs in its feature-table
// item.
//
// Files: "<user>_<featureID>" (FP_TEMPLATE_MAIN) and
// "<user>_<featureID>_bak" (FP_TEMPLATE_BACKUP), holding the blob exactly as
// SerializeTemplate wrote it; an item's CRC of a file is crc16_calc over the
// first (size mod 65,536) bytes. Every operation here opens and closes its
// own storage session; failures are logged always. The item operations work
// on g_feature_table, which must hold `user`'s table (load_FeatureTable);
// otherwise they change nothing and fail. Buffers stay the caller's.
#ifndef FINGERPRINT_TA_STORAGE_FP_FEATURE_ITEM_H_
#define FINGERPRINT_TA_STORAGE_FP_FEATURE_ITEM_H_

#include <stdint.h>

#include "alg_api.h"
#include "fp_feature_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result of a failed template store.
#define FP_STORE_FAILED (-131)

// Results of load_FeatureTemplate.
#define FP_TEMPLATE_FAILED (-1)  // storage failure or no memory: keep the finger
#define FP_TEMPLATE_FROM_MAIN FP_TEMPLATE_MAIN
#define FP_TEMPLATE_FROM_BACKUP FP_TEMPLATE_BACKUP
#define FP_TEMPLATE_GONE 2    // neither file has content
#define FP_TEMPLATE_BROKEN 3  // no file with content passed its CRC and the template reader

// Writes the name of a template file into buf (FP_PATH_BYTES bytes); which
// is FP_TEMPLATE_MAIN or FP_TEMPLATE_BACKUP.
void feature_item_name(char* buf, int32_t user, int32_t featureID, int which);

// Size of a template file (a missing one is created empty: 0). Returns it,
// or -1 when the file cannot be opened or its size had.
int get_FeatureLength(int32_t user, int32_t featureID, int which);

// Reads up to `length` bytes of a template file into buffer. Returns the
// bytes read (fewer when the file is shorter), or -1.
int load_FeatureItem(int32_t user, int32_t featureID, uint8_t* buffer, int length, int which);

// Stores a new finger in item `index` (0 to 4): the item becomes in use with
// featureID, secure_user_id, g_authId and the blob's CRC; the table's last ID
// becomes its next ID, which grows by 1; the old main and backup files are
// deleted, then both are written with the `size` bytes at buffer, the table
// is rewritten and the templates reloaded (update_FeatureTable with reload).
// A failed backup write is logged and leaves the item's backup CRC as it
// was. Returns size, or FP_STORE_FAILED (bad arguments change nothing; a
// later failure keeps the item in use in memory).
int save_FeatureItem(int32_t user, int32_t index, int32_t featureID, uint64_t secure_user_id,
                     const uint8_t* buffer, int32_t size);

// Stores a learned template of the finger in item `index`: the main file is
// deleted and written anew (so it has exactly `size` bytes) and the item's
// main CRC, featureID and secure_user_id are set; the authenticator id and
// the backup (the template as enrolled) stay. The table is rewritten without
// reload. Returns size, or FP_STORE_FAILED.
int update_FeatureItem(int32_t user, int32_t index, int32_t featureID, uint64_t secure_user_id,
                       const uint8_t* buffer, int32_t size);

// Forgets the finger in item `index`: deletes its two files (a failure is
// logged and the removal goes on), clears the item's in-use flag, featureID,
// secure_user_id and authenticator id (the CRCs stay) and rewrites the
// table. Returns 0, or -1 for an index outside 0 to 4 or when g_feature_table
// is not the user's (nothing changed).
int remove_FeatureItem(int32_t user, int32_t index);

// Reads the template of the in-use item `index`: the main file, else the
// backup, each only when it is read whole, matches the item's CRC and
// DeserializeTemplate takes it, with nothing left over. On
// FP_TEMPLATE_FROM_MAIN or FP_TEMPLATE_FROM_BACKUP *out receives a new
// handle that the caller owns (DestroyTemplate); otherwise *out is not
// written. FP_TEMPLATE_GONE and FP_TEMPLATE_BROKEN mean the finger cannot be
// had from storage; FP_TEMPLATE_FAILED (also for an index outside 0 to 4, an
// item not in use or a table not the user's) that it could not be read now.
// Files are never changed.
int load_FeatureTemplate(int32_t user, int32_t index, TemplateHandle** out);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_STORAGE_FP_FEATURE_ITEM_H_
