// The feature table's 832 stored bytes, written and read field by field
// (layout in fp_feature_table.h).
#ifndef FINGERPRINT_TA_STORAGE_FEATURE_TABLE_FORMAT_H_
#define FINGERPRINT_TA_STORAGE_FEATURE_TABLE_FORMAT_H_

#include <stdint.h>

#include "fp_feature_table.h"

// Writes `table` into out (FP_FEATURE_TABLE_BYTES bytes), reserved bytes 0,
// with the CRC of its first FP_FEATURE_TABLE_CRC_BYTES bytes, which is also
// returned.
uint16_t encodeFeatureTable(const FeatureTable* table, uint8_t* out);

// Reads the fields of `in` (FP_FEATURE_TABLE_BYTES bytes) into *table, the
// stored CRC into table->crc. Invalid items (see load_FeatureTable) are
// read as not in use.
void decodeFeatureTable(const uint8_t* in, FeatureTable* table);

// True when the stored CRC of `in` matches its first
// FP_FEATURE_TABLE_CRC_BYTES bytes.
bool featureTableCrcHolds(const uint8_t* in);

#endif  // FINGERPRINT_TA_STORAGE_FEATURE_TABLE_FORMAT_H_
