// The match order: record numbers, most recently used first.
#include <string.h>

#include "fp_log.h"
#include "fp_records.h"

int32_t matchOrder[FP_RECORDS];
int32_t g_lastMatchRecord = 0;

namespace {

// Position of n in the list, or FP_RECORDS when absent.
int positionOf(int32_t n) {
  for (int p = 0; p < FP_RECORDS && matchOrder[p] != 0; ++p) {
    if (matchOrder[p] == n) return p;
  }
  return FP_RECORDS;
}

bool isRecordNumber(int32_t n) { return n >= 1 && n <= FP_RECORDS; }

}  // namespace

extern "C" void moveElemtToFront(void) {
  int32_t n = g_lastMatchRecord;
  // A 0 would end the list early; other numbers name no record.
  if (!isRecordNumber(n)) return;
  int p = positionOf(n);
  // Absent: every entry moves back and the last one is dropped.
  if (p == FP_RECORDS) p = FP_RECORDS - 1;
  memmove(&matchOrder[1], &matchOrder[0], static_cast<size_t>(p) * sizeof(matchOrder[0]));
  matchOrder[0] = n;
}

extern "C" void deleteElemt(int32_t n) {
  FP_LOG("deleteElemt[%d]\n", n);
  int p = positionOf(n);
  if (p == FP_RECORDS) return;
  memmove(&matchOrder[p], &matchOrder[p + 1], static_cast<size_t>(FP_RECORDS - 1 - p) * sizeof(matchOrder[0]));
  matchOrder[FP_RECORDS - 1] = 0;
}

extern "C" void addElemt(int32_t n) {
  if (!isRecordNumber(n) || positionOf(n) != FP_RECORDS) return;
  for (int p = 0; p < FP_RECORDS; ++p) {
    if (matchOrder[p] == 0) {
      matchOrder[p] = n;
      return;
    }
  }
}

extern "C" void clearMatchOrder(void) { memset(matchOrder, 0, sizeof(matchOrder)); }
