// Creation, load, rewrite and lookup of a user's feature table.
#include <string.h>

#include "feature_table_format.h"
#include "fp_feature_table.h"
#include "fp_log.h"
#include "fp_platform.h"
#include "fp_snprintf.h"
#include "fp_storage_file.h"

// Keeps one user's feature table in memory at a time and mirrors it to a file named after that
// user. Loading checks length, CRC, owner and item count before the global is replaced, and falls
// back to a new table when the file's content is unusable. Changes are made in g_feature_table
// first and then written by update_FeatureTable, which refuses a user whose table is not the
// loaded one. The file calls work on one open file, so each path closes it before another is
// opened.
FeatureTable g_feature_table = {};

namespace {

constexpr uint32_t kStartIdMask = 0x0FFFFFFF;  // starting IDs stay below 2^28

void clearTable(int32_t user) {
  memset(&g_feature_table, 0, sizeof(g_feature_table));
  g_feature_table.userId = user;
}

// The mask also clears the sign bit, so the ID is never negative. A random value such as
// 0xF0000000 masks to 0 and is replaced by the default, as is a failed random call.
int32_t startingId() {
  uint32_t random = 0;
  if (fp_get_random(&random, sizeof(random)) != 0) return FP_DEFAULT_START_ID;
  int32_t id = static_cast<int32_t>(random & kStartIdMask);
  if (id == 0) return FP_DEFAULT_START_ID;
  FP_LOG("[create_FeatureTable][%d], random_num:%x\n", 77, static_cast<uint32_t>(id));
  return id;
}

}  // namespace

// The item count matters as well as the user: a table that was only cleared carries the user's
// number but has count 0, and so does not pass as loaded.
extern "C" int feature_table_is_users(int32_t user) {
  return g_feature_table.userId == user && g_feature_table.itemCount == FP_FEATURE_ITEMS;
}

extern "C" void feature_table_name(char* buf, int32_t user) { fp_snprintf(buf, "%d_%s", user, "vkp_feature_table"); }

extern "C" int create_FeatureTable(int32_t user) {
  char name[FP_PATH_BYTES];
  feature_table_name(name, user);
  FP_LOG("create_FeatureTable, user_id[%d]\n", user);
  vkp_file_remove(name);
  FP_LOG(" vkp_file_remove-----------------e\n");
  int fd = vkp_file_open(name);
  FP_LOG("fd_mg:%d\n", fd);
  if (fd == 0) {
    FP_LOG_ALWAYS("[create_FeatureTable][%d], open %s failed!\n", 66, name);
    // The user is set but itemCount stays 0, so later updates for this user are refused until a
    // table is loaded or created.
    clearTable(user);
    return -1;
  }
  FP_LOG("[create_FeatureTable][%d], open %s, fp:%d\n", 71, name, fd);
  clearTable(user);
  g_feature_table.lastId = g_feature_table.nextId = startingId();
  g_feature_table.itemCount = FP_FEATURE_ITEMS;
  uint8_t bytes[FP_FEATURE_TABLE_BYTES];
  // Encoding yields both the file bytes and their CRC; the copy in memory keeps the same CRC.
  g_feature_table.crc = encodeFeatureTable(&g_feature_table, bytes);
  if (vkp_file_write(fd, bytes, FP_FEATURE_TABLE_BYTES) < FP_FEATURE_TABLE_BYTES) {
    FP_LOG_ALWAYS("line:%d, write file error\n", 93);
    vkp_file_close();
    return -1;
  }
  FP_LOG("create_FeatureTable:%d\n", 97);
  vkp_file_close();
  return 0;
}

extern "C" int load_FeatureTable(int32_t user) {
  char name[FP_PATH_BYTES];
  feature_table_name(name, user);
  int fd = vkp_file_open(name);
  FP_LOG("load_FeatureTable create table fd:%d\n", fd);
  if (fd == 0) {
    FP_LOG_ALWAYS("[load_FeatureTable][%d], open %s failed\n", 174, name);
    return -1;
  }
  uint8_t bytes[FP_FEATURE_TABLE_BYTES];
  int got = vkp_file_read(fd, bytes, FP_FEATURE_TABLE_BYTES);
  if (got != FP_FEATURE_TABLE_BYTES) {
    // Only a file that really is this short (a new empty one included) is
    // replaced; a failed or short read leaves the user's fingers alone.
    uint64_t size = 0;
    // vkp_file_get_size takes no descriptor, so it has to run before the close. An empty file
    // gives got 0 and size 0 and is replaced; a full-sized file cut short by the read gives
    // unequal numbers and returns -1.
    bool shortFile = got >= 0 && vkp_file_get_size(&size) == 0 && size == static_cast<uint64_t>(got);
    FP_LOG_ALWAYS("[load_FeatureTable][%d], read file failed\n", 179);
    vkp_file_close();
    return shortFile ? create_FeatureTable(user) : -1;
  }
  vkp_file_close();
  if (!featureTableCrcHolds(bytes)) {
    FP_LOG_ALWAYS("load_FeatureTable CRC failed!\n");
    return create_FeatureTable(user);
  }
  FeatureTable table;
  decodeFeatureTable(bytes, &table);
  // A matching CRC shows only that the bytes are intact, not whose they are, so owner and item
  // count are checked separately.
  if (table.userId != user || table.itemCount != FP_FEATURE_ITEMS) {
    FP_LOG_ALWAYS("load_FeatureTable table of user %d with %d items is not user %d's!\n", table.userId,
                  table.itemCount, user);
    return create_FeatureTable(user);
  }
  // Until here the previous table stays in place, so a failed open or read does not disturb it.
  g_feature_table = table;
  return 0;
}

extern "C" int update_FeatureTable(int32_t user, int reload) {
  char name[FP_PATH_BYTES];
  feature_table_name(name, user);
  // Guards against writing one user's items into another user's file.
  if (!feature_table_is_users(user)) {
    FP_LOG_ALWAYS("update_FeatureTable table of user %d not loaded, current userid[%d]\n", user,
                  g_feature_table.userId);
    return -1;
  }
  int fd = vkp_file_open(name);
  if (fd == 0) {
    FP_LOG_ALWAYS("update_FeatureTable open %s failed!\n", name);
    return -1;
  }
  uint8_t bytes[FP_FEATURE_TABLE_BYTES];
  g_feature_table.crc = encodeFeatureTable(&g_feature_table, bytes);
  int written = vkp_file_write(fd, bytes, FP_FEATURE_TABLE_BYTES);
  if (written < FP_FEATURE_TABLE_BYTES) {
    FP_LOG_ALWAYS("update_FeatureTable write file failed. ret = %d, length = %d\n", written,
                  FP_FEATURE_TABLE_BYTES);
    vkp_file_close();
    return -1;
  }
  vkp_file_close();
  FP_LOG("update_FeatureTable done!\n");
  // Only 1 reloads the templates, and their result then becomes this call's result.
  // save_FeatureItem asks for that; update_FeatureItem and remove_FeatureItem pass 0.
  return reload == 1 ? LoadRegistTemps(user) : 0;
}

// Switches the global to the user when needed. The same non-null pointer comes back even if the
// load failed, so userId and itemCount tell whose table it holds.
extern "C" FeatureTable* get_FeatureTable(int32_t user) {
  FP_LOG("get_FeatureTable - userid[%d]\n", user);
  if (!feature_table_is_users(user)) {
    FP_LOG_ALWAYS("get_FeatureTable - current userid[%d], switch to userid[%d]\n", g_feature_table.userId, user);
    load_FeatureTable(user);
  }
  FP_LOG("get_FeatureTable - current userid[%d]\n", g_feature_table.userId);
  return &g_feature_table;
}

// Only checks that the table file is there; nothing is loaded into g_feature_table.
extern "C" int init_fp_file(int32_t user) {
  if (user < 0) return -1;
  char name[FP_PATH_BYTES];
  feature_table_name(name, user);
  if (vkp_file_exists(name) == 1) return 0;
  // Storage could not be opened: creating the table now could only delete
  // the one the user has.
  FP_LOG_ALWAYS("line:%d, open %s failed\n", 481, name);
  return -1;
}
