// Probe feature handles and the feature entries of enrolment sessions.
#include "alg_api.h"
#include "core/alg_memory.h"
#include "features/extract_ftr.h"
#include "core/fp_image.h"
#include "features/ftr_record.h"

namespace {

// Copies img and extracts its features into record.
int32_t computeInto(const FpImage* img, FtrRecord* record) {
  // Extraction works on its own copy, released whether or not it succeeds.
  AlgImage* capture = copyFpImage(img);
  if (capture == nullptr) return ALG_NO_MEMORY;
  const bool extracted = extractFtr(capture, record);
  releaseImage(capture);
  return extracted ? ALG_OK : ALG_NO_MEMORY;
}

}  // namespace

FtrHandle* CreateFtr() {
  auto* handle = static_cast<FtrHandle*>(alg_malloc(sizeof(FtrHandle)));
  auto* ftrCell = static_cast<FtrRecord**>(alg_malloc(sizeof(FtrRecord*)));
  auto* matchCell = static_cast<MatchInfo**>(alg_malloc(sizeof(MatchInfo*)));
  auto* matchInfo = static_cast<MatchInfo*>(alg_malloc(sizeof(MatchInfo)));
  FtrRecord* record = newFtrRecord();
  // All five allocations are attempted before this single test, so one branch can free whichever
  // succeeded.
  if (handle == nullptr || ftrCell == nullptr || matchCell == nullptr || matchInfo == nullptr ||
      record == nullptr) {
    freeFtrRecord(&record);
    alg_free(matchInfo);
    alg_free(matchCell);
    alg_free(ftrCell);
    alg_free(handle);
    return nullptr;
  }
  // A new handle has no transform, and its hint is −1, the value DestroyFtr also sets when it
  // releases one.
  matchInfo->hint = -1;
  matchInfo->transform = nullptr;
  *ftrCell = record;
  *matchCell = matchInfo;
  // The handle points to cells that point to the record and match data, so each cell is a separate
  // block that DestroyFtr must free as well.
  handle->ftr = ftrCell;
  handle->matchInfo = matchCell;
  return handle;
}

int32_t ComputeFtr(FpImage* img, FtrHandle* h) {
  // Checks every pointer level in turn before computeInto dereferences the cell.
  if (!isValidFpImage(img) || h == nullptr || h->ftr == nullptr || *h->ftr == nullptr) return ALG_BAD_PARAM;
  return computeInto(img, *h->ftr);
}

int32_t ComputeRegFtr(FpImage* img, RegSession* s) {
  if (s == nullptr) return ALG_BAD_PARAM;
  // The cell and the record are created on first use and kept in the session, so later calls
  // refill the same record.
  if (s->ftr == nullptr) {
    auto* cell = static_cast<FtrRecord**>(alg_malloc(sizeof(FtrRecord*)));
    if (cell == nullptr) return ALG_NO_MEMORY;
    *cell = nullptr;
    s->ftr = cell;
  }
  if (*s->ftr == nullptr) {
    *s->ftr = newFtrRecord();
    // The cell stays in the session holding null, and the next call tries the record again.
    if (*s->ftr == nullptr) return ALG_NO_MEMORY;
  }
  // Checked after the setup, so a bad image still leaves the session with a record, whose contents
  // are not changed by this call.
  if (!isValidFpImage(img)) return ALG_BAD_PARAM;
  return computeInto(img, *s->ftr);
}

// Frees from the inside out: transform, match data and record first, then the cells that led to
// them, then the handle. The caller's pointer is nulled, so a second call through it returns
// ALG_BAD_PARAM.
int32_t DestroyFtr(FtrHandle** hp) {
  if (hp == nullptr || *hp == nullptr) return ALG_BAD_PARAM;
  FtrHandle* handle = *hp;
  if (handle->matchInfo != nullptr) {
    MatchInfo* matchInfo = *handle->matchInfo;
    if (matchInfo != nullptr && matchInfo->transform != nullptr) {
      releaseImageRef(&matchInfo->transform);
      matchInfo->hint = -1;
    }
    alg_free(matchInfo);
  }
  // Takes the cell's address, so the cell itself may be freed only afterwards.
  if (handle->ftr != nullptr) freeFtrRecord(handle->ftr);
  alg_free(handle->matchInfo);
  alg_free(handle->ftr);
  alg_free(handle);
  *hp = nullptr;
  return ALG_OK;
}
