// A finger's template from its main file, else from its backup.
#include <initializer_list>

#include "alg_template_api.h"
#include "fp_crc16.h"
#include "fp_feature_item.h"
#include "fp_hooks.h"
#include "fp_log.h"

namespace {

// Finds a usable template for an enrolled finger. load_FeatureTemplate checks the request against
// g_feature_table, then hands the main file and, if needed, the backup to loadTemplateFile, which
// sizes, reads, CRC-checks and deserialises one file. An empty or broken file moves the search on,
// while a storage or memory failure ends it at once, so a passing fault is not reported as a lost
// finger.
constexpr int kMallocFailLine = 303;

enum class FileOutcome { kEmpty, kBroken, kLoaded, kFailed };

// Reads and checks one template file of `item` into *out.
FileOutcome loadTemplateFile(int32_t user, const FeatureItem& item, int which, TemplateHandle** out) {
  FP_LOG("get_FeatureLength index %d\n", which);
  int length = get_FeatureLength(user, item.featureID, which);
  FP_LOG("get_FeatureLength size= %d\n", length);
  if (length == 0) {
    FP_LOG("Feature %d%s is destoried...\n", item.featureID, which == FP_TEMPLATE_BACKUP ? "_bak" : "");
    return FileOutcome::kEmpty;
  }
  // A length of -1 skips the allocation and takes the null branch below, so an unknown size also
  // ends as kFailed.
  uint8_t* buffer = length > 0 ? static_cast<uint8_t*>(fp_malloc(static_cast<size_t>(length))) : nullptr;
  if (buffer == nullptr) {
    FP_LOG_ALWAYS("tee malloc fail %d.\n", kMallocFailLine);
    return FileOutcome::kFailed;
  }
  // Stays kBroken when the CRC differs, as no branch below then changes it.
  FileOutcome outcome = FileOutcome::kBroken;
  // A read that ends early is a storage failure, not a broken file.
  if (load_FeatureItem(user, item.featureID, buffer, length, which) != length) {
    outcome = FileOutcome::kFailed;
  } else if (crc16_calc(buffer, static_cast<uint16_t>(length)) == item.fileCrc[which]) {
    TemplateHandle* handle = nullptr;
    int32_t status = DeserializeTemplate(buffer, length, &handle);
    // The size check matters for large files: of 70,000 bytes the CRC covers 4,464, so it cannot
    // notice extra bytes at the end.
    if (status == ALG_OK && GetSerializedTemplateSize(handle) == length) {
      *out = handle;
      outcome = FileOutcome::kLoaded;
    } else {
      // A handle of the wrong size is still owned here and has not reached *out.
      if (status == ALG_OK) DestroyTemplate(&handle);
      if (status == ALG_NO_MEMORY) outcome = FileOutcome::kFailed;
      FP_LOG_ALWAYS("Feature %d%s is no template (%d)\n", item.featureID,
                    which == FP_TEMPLATE_BACKUP ? "_bak" : "", status);
    }
  }
  fp_free(buffer);
  return outcome;
}

}  // namespace

extern "C" int load_FeatureTemplate(int32_t user, int32_t index, TemplateHandle** out) {
  if (index < 0 || index >= FP_FEATURE_ITEMS || out == nullptr || !feature_table_is_users(user) ||
      g_feature_table.items[index].inUse != 1) {
    return FP_TEMPLATE_FAILED;
  }
  const FeatureItem& item = g_feature_table.items[index];
  bool anyContent = false;
  for (int which : {FP_TEMPLATE_MAIN, FP_TEMPLATE_BACKUP}) {
    switch (loadTemplateFile(user, item, which, out)) {
      case FileOutcome::kLoaded:
        // The loop values 0 and 1 are also the FP_TEMPLATE_FROM_MAIN and FP_TEMPLATE_FROM_BACKUP
        // results.
        return which;
      case FileOutcome::kFailed:
        return FP_TEMPLATE_FAILED;
      case FileOutcome::kBroken:
        anyContent = true;
        break;
      case FileOutcome::kEmpty:
        break;
    }
  }
  return anyContent ? FP_TEMPLATE_BROKEN : FP_TEMPLATE_GONE;
}
