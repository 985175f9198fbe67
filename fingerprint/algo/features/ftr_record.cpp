#include "features/ftr_record.h"

#include "core/alg_memory.h"

FtrRecord* newFtrRecord() {
  auto* record = static_cast<FtrRecord*>(alg_malloc(sizeof(FtrRecord)));
  // Fully zeroed: the reserved and spare words reach stored templates.
  if (record != nullptr) alg_memset(record, 0, sizeof(FtrRecord));
  return record;
}

int32_t freeFtrRecord(FtrRecord** cell) {
  if (cell == nullptr || *cell == nullptr) return 1;
  releaseImageRef(&(*cell)->image);
  alg_free(*cell);
  *cell = nullptr;
  return 0;
}
