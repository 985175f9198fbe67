// Field-by-field little-endian form of the feature table.
#include "feature_table_format.h"

#include <string.h>

#include "fp_crc16.h"

namespace {

// Converts between a FeatureTable in memory and its stored bytes one field at a time, so that
// neither struct padding nor the machine's byte order reaches the file. Encoding fills the whole
// buffer first and takes the CRC over the finished bytes last. Decoding reads the fields and the
// stored CRC but does not compare it; that question goes to featureTableCrcHolds, which works on
// the raw bytes.
constexpr uint32_t kItemsAt = 24;
constexpr uint32_t kItemBytes = 160;
constexpr uint32_t kItemCrcAt = 152;  // main, then backup
// 24 + 5 * 160, right behind the last item; 2 CRC bytes and 6 reserved ones bring the table to
// 832.
constexpr uint32_t kTableCrcAt = 824;

void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put64(uint8_t* at, uint64_t value) {
  put32(at, static_cast<uint32_t>(value));
  put32(at + 4, static_cast<uint32_t>(value >> 32));
}

uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t get32(const uint8_t* at) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
  // fit after << 24.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

uint64_t get64(const uint8_t* at) { return get32(at) | static_cast<uint64_t>(get32(at + 4)) << 32; }

}  // namespace

uint16_t encodeFeatureTable(const FeatureTable* table, uint8_t* out) {
  // The CRC also covers reserved bytes and the name of item 0, so these must be zero before it is
  // taken.
  memset(out, 0, FP_FEATURE_TABLE_BYTES);
  put32(out + 0, static_cast<uint32_t>(table->userId));
  put32(out + 4, static_cast<uint32_t>(table->itemCount));
  put32(out + 12, static_cast<uint32_t>(table->lastId));
  put32(out + 16, static_cast<uint32_t>(table->nextId));
  for (uint32_t i = 0; i < FP_FEATURE_ITEMS; ++i) {
    const FeatureItem& item = table->items[i];
    uint8_t* at = out + kItemsAt + kItemBytes * i;
    put32(at + 0, static_cast<uint32_t>(item.inUse));
    put32(at + 4, static_cast<uint32_t>(item.featureID));
    put64(at + 8, item.secure_user_id);
    put64(at + 16, item.authId);
    put16(at + kItemCrcAt, item.fileCrc[FP_TEMPLATE_MAIN]);
    put16(at + kItemCrcAt + 2, item.fileCrc[FP_TEMPLATE_BACKUP]);
  }
  // Must follow the loop: the 180 bytes end at 24 + 156, just after the two file CRCs of item 0.
  uint16_t crc = crc16_calc(out, FP_FEATURE_TABLE_CRC_BYTES);
  put16(out + kTableCrcAt, crc);
  return crc;
}

void decodeFeatureTable(const uint8_t* in, FeatureTable* table) {
  table->userId = static_cast<int32_t>(get32(in + 0));
  table->itemCount = static_cast<int32_t>(get32(in + 4));
  table->lastId = static_cast<int32_t>(get32(in + 12));
  table->nextId = static_cast<int32_t>(get32(in + 16));
  for (uint32_t i = 0; i < FP_FEATURE_ITEMS; ++i) {
    FeatureItem& item = table->items[i];
    const uint8_t* at = in + kItemsAt + kItemBytes * i;
    item.featureID = static_cast<int32_t>(get32(at + 4));
    // Items 1 to 4 lie outside the table CRC: only a well-formed item counts.
    item.inUse = get32(at + 0) == 1 && item.featureID > 0 ? 1 : 0;
    item.secure_user_id = get64(at + 8);
    item.authId = get64(at + 16);
    item.fileCrc[FP_TEMPLATE_MAIN] = get16(at + kItemCrcAt);
    item.fileCrc[FP_TEMPLATE_BACKUP] = get16(at + kItemCrcAt + 2);
  }
  table->crc = get16(in + kTableCrcAt);
}

bool featureTableCrcHolds(const uint8_t* in) {
  return get16(in + kTableCrcAt) == crc16_calc(in, FP_FEATURE_TABLE_CRC_BYTES);
}
