// Field-by-field little-endian form of the feature table.
#include "feature_table_format.h"

#include <string.h>

#include "fp_crc16.h"
#include "fp_little_endian.h"

namespace {

constexpr uint32_t kItemsAt = 24;
constexpr uint32_t kItemBytes = 160;
constexpr uint32_t kItemCrcAt = 152;  // main, then backup
constexpr uint32_t kTableCrcAt = 824;

}  // namespace

uint16_t encodeFeatureTable(const FeatureTable* table, uint8_t* out) {
  memset(out, 0, FP_FEATURE_TABLE_BYTES);
  fp_put_le32(out + 0, static_cast<uint32_t>(table->userId));
  fp_put_le32(out + 4, static_cast<uint32_t>(table->itemCount));
  fp_put_le32(out + 12, static_cast<uint32_t>(table->lastId));
  fp_put_le32(out + 16, static_cast<uint32_t>(table->nextId));
  for (uint32_t i = 0; i < FP_FEATURE_ITEMS; ++i) {
    const FeatureItem& item = table->items[i];
    uint8_t* at = out + kItemsAt + kItemBytes * i;
    fp_put_le32(at + 0, static_cast<uint32_t>(item.inUse));
    fp_put_le32(at + 4, static_cast<uint32_t>(item.featureID));
    fp_put_le64(at + 8, item.secure_user_id);
    fp_put_le64(at + 16, item.authId);
    fp_put_le16(at + kItemCrcAt, item.fileCrc[FP_TEMPLATE_MAIN]);
    fp_put_le16(at + kItemCrcAt + 2, item.fileCrc[FP_TEMPLATE_BACKUP]);
  }
  uint16_t crc = crc16_calc(out, FP_FEATURE_TABLE_CRC_BYTES);
  fp_put_le16(out + kTableCrcAt, crc);
  return crc;
}

void decodeFeatureTable(const uint8_t* in, FeatureTable* table) {
  table->userId = static_cast<int32_t>(fp_get_le32(in + 0));
  table->itemCount = static_cast<int32_t>(fp_get_le32(in + 4));
  table->lastId = static_cast<int32_t>(fp_get_le32(in + 12));
  table->nextId = static_cast<int32_t>(fp_get_le32(in + 16));
  for (uint32_t i = 0; i < FP_FEATURE_ITEMS; ++i) {
    FeatureItem& item = table->items[i];
    const uint8_t* at = in + kItemsAt + kItemBytes * i;
    item.featureID = static_cast<int32_t>(fp_get_le32(at + 4));
    // Items 1 to 4 lie outside the table CRC: only a well-formed item counts.
    item.inUse = fp_get_le32(at + 0) == 1 && item.featureID > 0 ? 1 : 0;
    item.secure_user_id = fp_get_le64(at + 8);
    item.authId = fp_get_le64(at + 16);
    item.fileCrc[FP_TEMPLATE_MAIN] = fp_get_le16(at + kItemCrcAt);
    item.fileCrc[FP_TEMPLATE_BACKUP] = fp_get_le16(at + kItemCrcAt + 2);
  }
  table->crc = fp_get_le16(in + kTableCrcAt);
}

bool featureTableCrcHolds(const uint8_t* in) {
  return fp_get_le16(in + kTableCrcAt) == crc16_calc(in, FP_FEATURE_TABLE_CRC_BYTES);
}
