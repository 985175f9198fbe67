// Template files of enrolled fingers: size, read, store, learned store and
// removal.
#include <initializer_list>

#include "fp_crc16.h"
#include "fp_feature_item.h"
#include "fp_log.h"
#include "fp_snprintf.h"
#include "fp_state.h"
#include "fp_storage_file.h"
#include "trusty/errors.h"

namespace {

bool validItemArguments(int32_t user, int32_t index, const uint8_t* buffer, int32_t size) {
  return index >= 0 && index < FP_FEATURE_ITEMS && buffer != nullptr && size > 0 &&
         feature_table_is_users(user);
}

// Deletes a template file; a missing file is no failure here.
bool removeTemplateFile(const char* name) {
  int rc = vkp_file_remove(name);
  if (rc < 0 && rc != ERR_NOT_FOUND) {
    FP_LOG_ALWAYS(FP_LOG_TZ "Remove File Failed,%s\n", name);
    return false;
  }
  return true;
}

// Writes one whole template file from offset 0. Returns false when it
// cannot be opened; otherwise *written is the vkp_file_write result.
bool writeTemplateFile(const char* name, const uint8_t* buffer, int32_t size, int* written) {
  int fd = vkp_file_open(name);
  if (fd == 0) return false;
  *written = vkp_file_write(fd, buffer, size);
  vkp_file_close();
  return true;
}

}  // namespace

extern "C" void feature_item_name(char* buf, int32_t user, int32_t featureID, int which) {
  fp_snprintf(buf, which == FP_TEMPLATE_BACKUP ? "%d_%d_bak" : "%d_%d", user, featureID);
}

extern "C" int get_FeatureLength(int32_t user, int32_t featureID, int which) {
  char name[FP_PATH_BYTES];
  feature_item_name(name, user, featureID, which);
  if (vkp_file_open(name) == 0) {
    FP_LOG_ALWAYS("%s open failed!\n", name);
    return -1;
  }
  uint64_t size = 0;
  int rc = vkp_file_get_size(&size);
  vkp_file_close();
  // A size that cannot be had is no empty file: an empty one means the
  // finger is gone.
  if (rc != 0 || size > INT32_MAX) return -1;
  return static_cast<int>(size);
}

extern "C" int load_FeatureItem(int32_t user, int32_t featureID, uint8_t* buffer, int length, int which) {
  FP_LOG("load_FeatureItem user_id[%d], featureID[%d], featureBufLen[%d]\n", user, featureID, length);
  char name[FP_PATH_BYTES];
  feature_item_name(name, user, featureID, which);
  int fd = vkp_file_open(name);
  if (fd == 0) {
    FP_LOG_ALWAYS("%s open failed!\n", name);
    return -1;
  }
  FP_LOG("load_FeatureItem fd[%d]\n", fd);
  int got = vkp_file_read(fd, buffer, length);
  FP_LOG("load_FeatureItem fd[%d] tempsize= %d\n", fd, got);
  vkp_file_close();
  return got < 0 ? -1 : got;
}

extern "C" int save_FeatureItem(int32_t user, int32_t index, int32_t featureID, uint64_t secure_user_id,
                                const uint8_t* buffer, int32_t size) {
  if (!validItemArguments(user, index, buffer, size)) return FP_STORE_FAILED;
  FeatureItem& item = g_feature_table.items[index];
  item.inUse = 1;
  item.featureID = featureID;
  item.secure_user_id = secure_user_id;
  item.authId = g_authId;
  item.fileCrc[FP_TEMPLATE_MAIN] = crc16_calc(buffer, static_cast<uint16_t>(size));
  g_feature_table.lastId = g_feature_table.nextId;
  g_feature_table.nextId = static_cast<int32_t>(static_cast<uint32_t>(g_feature_table.nextId) + 1);
  FP_LOG(" update feature name. Tempsize = %d\n", 0);

  char mainName[FP_PATH_BYTES], backupName[FP_PATH_BYTES];
  feature_item_name(mainName, user, featureID, FP_TEMPLATE_MAIN);
  feature_item_name(backupName, user, featureID, FP_TEMPLATE_BACKUP);
  // Files of the same name left by an earlier finger must not keep a tail
  // beyond the new template: it would fail the CRC at the next load.
  if (!removeTemplateFile(mainName)) return FP_STORE_FAILED;
  bool backupRemoved = removeTemplateFile(backupName);

  int written = 0;
  if (!writeTemplateFile(mainName, buffer, size, &written)) {
    FP_LOG_ALWAYS(" %s open failed!\n", mainName);
    return FP_STORE_FAILED;
  }
  if (written < 0) {
    FP_LOG_ALWAYS("save template %d to file failed!!\n", featureID);
    return FP_STORE_FAILED;
  }

  if (!backupRemoved) {
    // logged; the backup stays unusable until the finger is stored again
  } else if (!writeTemplateFile(backupName, buffer, size, &written)) {
    FP_LOG_ALWAYS(" %s open failed!\n", backupName);
  } else if (written < size) {
    FP_LOG_ALWAYS(" Feature ID (%d) save bak file failed\n", featureID);
  } else {
    item.fileCrc[FP_TEMPLATE_BACKUP] = item.fileCrc[FP_TEMPLATE_MAIN];
    FP_LOG("save_FeatureItem done! tempsize[%d]\n", size);
  }
  if (update_FeatureTable(user, 1) != 0) return FP_STORE_FAILED;
  return size;
}

extern "C" int update_FeatureItem(int32_t user, int32_t index, int32_t featureID, uint64_t secure_user_id,
                                  const uint8_t* buffer, int32_t size) {
  if (!validItemArguments(user, index, buffer, size)) return FP_STORE_FAILED;
  FeatureItem& item = g_feature_table.items[index];
  item.inUse = 1;
  item.secure_user_id = secure_user_id;
  item.featureID = featureID;
  item.fileCrc[FP_TEMPLATE_MAIN] = crc16_calc(buffer, static_cast<uint16_t>(size));

  char name[FP_PATH_BYTES];
  feature_item_name(name, user, featureID, FP_TEMPLATE_MAIN);
  removeTemplateFile(name);  // a failure is logged; the new template is still written
  int written = 0;
  if (!writeTemplateFile(name, buffer, size, &written)) {
    FP_LOG_ALWAYS("%s open failed!\n", name);
    return FP_STORE_FAILED;
  }
  if (written < 0) {
    FP_LOG_ALWAYS(" update feature failed,save to file failed!\n");
    return FP_STORE_FAILED;
  }
  return update_FeatureTable(user, 0) == 0 ? written : FP_STORE_FAILED;
}

extern "C" int remove_FeatureItem(int32_t user, int32_t index) {
  if (index < 0 || index >= FP_FEATURE_ITEMS || !feature_table_is_users(user)) return -1;
  FP_LOG(" remove_FeatureItem index:%d\n", index);
  FeatureItem& item = g_feature_table.items[index];
  for (int which : {FP_TEMPLATE_MAIN, FP_TEMPLATE_BACKUP}) {
    char name[FP_PATH_BYTES];
    feature_item_name(name, user, item.featureID, which);
    if (vkp_file_remove(name) < 0) FP_LOG_ALWAYS(FP_LOG_TZ "Remove File Failed,%s\n", name);
  }
  item.inUse = 0;
  item.featureID = 0;
  item.secure_user_id = 0;
  item.authId = 0;
  FP_LOG(" delete from g_feature_table\n");
  update_FeatureTable(user, 0);
  return 0;
}
