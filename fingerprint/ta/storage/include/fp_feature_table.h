// The feature table of a user: which fingers are enrolled, with their IDs,
// secure user ids, authenticator ids and template CRCs.
//
// Stored as the 832-byte file "<user>_vkp_feature_table", little-endian:
//   0 user id, 4 item count (5), 8 reserved, 12 last ID (given by the last
//   save), 16 next ID (given by the next save), 20 reserved (i32 each);
//   24 + 160 i: item i = in use (i32, 1 or 0), featureID (i32),
//     secure_user_id (u64), authenticator id (u64), 128-byte name (zero),
//     CRC of the main and of the backup template file (u16 each), a u16
//     written 0, a reserved u16;
//   824 table CRC (u16): crc16_calc over bytes 0 to 179 only (the header and
//     item 0 up to its two file CRCs); 826 six reserved bytes.
// Reserved bytes, the name and the u16 at item offset 156 are written 0 and
// ignored when read.
//
// The in-memory table of the active user is g_feature_table; the item
// operations of fp_feature_item.h change it. Results: 0 on success, -1 for a
// storage failure; failures are logged always. Single-threaded.
#ifndef FINGERPRINT_TA_STORAGE_FP_FEATURE_TABLE_H_
#define FINGERPRINT_TA_STORAGE_FP_FEATURE_TABLE_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FP_FEATURE_ITEMS 5
#define FP_FEATURE_TABLE_BYTES 832
#define FP_FEATURE_TABLE_CRC_BYTES 180
// Starting ID of a new table when the random source fails or gives 0.
#define FP_DEFAULT_START_ID 28492772

// Template files of an item: main "<user>_<featureID>", backup
// "<user>_<featureID>_bak".
#define FP_TEMPLATE_MAIN 0
#define FP_TEMPLATE_BACKUP 1

typedef struct FeatureItem {
  int32_t inUse;  // 1 when the item holds an enrolled finger, else 0
  int32_t featureID;
  uint64_t secure_user_id;
  uint64_t authId;     // g_authId when the finger was saved
  uint16_t fileCrc[2];  // by FP_TEMPLATE_MAIN / FP_TEMPLATE_BACKUP
} FeatureItem;

typedef struct FeatureTable {
  int32_t userId;  // 0 at start, before any table was read or created
  int32_t itemCount;  // 5 once a table was read or created
  int32_t lastId;
  int32_t nextId;
  FeatureItem items[FP_FEATURE_ITEMS];
  uint16_t crc;  // as last written or read
} FeatureTable;

extern FeatureTable g_feature_table;

// 1 when g_feature_table holds the user's table as read or created; 0
// otherwise, also for the cleared table of the start or of a failed
// creation, which must never be written over a stored one.
int feature_table_is_users(int32_t user);

// Writes the table's file name "<user>_vkp_feature_table" into buf
// (FP_PATH_BYTES bytes).
void feature_table_name(char* buf, int32_t user);

// Deletes the user's table file and writes a new empty one: no item in use,
// last and next ID both a random starting ID below 2^28. g_feature_table
// becomes that table (cleared, with the user id, when the file cannot be
// opened). Returns 0 or -1.
int create_FeatureTable(int32_t user);

// Reads the user's table into g_feature_table. Returns 0; -1 when the file
// cannot be opened or read (g_feature_table and the file stay as they
// were); or, when the file is shorter than 832 bytes, its CRC fails or its
// header is not this user's, the result of create_FeatureTable (the user's
// fingers are then forgotten; their template files stay). An item whose
// in-use word is not 1 or whose featureID is not positive is read as not
// in use.
int load_FeatureTable(int32_t user);

// Writes g_feature_table, with a fresh table CRC, as the user's table file.
// With reload 1 answers LoadRegistTemps(user) after a good write. Returns 0
// or -1; -1 without writing when g_feature_table is not the user's.
int update_FeatureTable(int32_t user, int reload);

// Loads the user's table when g_feature_table belongs to another user, then
// returns &g_feature_table (check its userId: a failed load leaves it as it
// was).
FeatureTable* get_FeatureTable(int32_t user);

// Makes sure the user's table file exists (a missing one is created empty
// and becomes a table at the next load). Returns 0, or -1 for a negative
// user or when storage cannot be opened (nothing is changed then).
int init_fp_file(int32_t user);

// Loads the user's table and every template into the registered-template
// records; defined with those records. Returns 0 or -1.
int LoadRegistTemps(int32_t user);

#ifdef __cplusplus
}
#endif

#endif  // FINGERPRINT_TA_STORAGE_FP_FEATURE_TABLE_H_
