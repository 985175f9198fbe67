// What an in-place refresh of one view changes, kept so that a refresh whose
// mosaic rebuild runs out of memory can be put back: the view's feature
// content and bookkeeping, its binary image, the values of its link
// transforms, every view's age rank, the mosaic origin and the template's
// information block. The links' transform objects themselves are not
// replaced by a refresh, only their values.
#ifndef FINGERPRINT_ALGO_LEARN_VIEW_BACKUP_H_
#define FINGERPRINT_ALGO_LEARN_VIEW_BACKUP_H_

#include <cstdint>

#include "features/ftr_record.h"
#include "template/template_record.h"

class ViewBackup {
 public:
  ViewBackup() = default;
  ViewBackup(const ViewBackup&) = delete;
  ViewBackup& operator=(const ViewBackup&) = delete;
  ~ViewBackup();

  // Obtains the memory a backup of view v of rec needs. False when memory
  // runs out (nothing kept).
  bool reserve(const TemplateRecord* rec, int32_t v);

  // Notes view v's state (after reserve on the same view). Uses no memory.
  void save(const TemplateRecord* rec);

  // Puts the noted state back into rec.
  void restore(TemplateRecord* rec) const;

 private:
  struct Saved;
  Saved* saved_ = nullptr;
};

#endif  // FINGERPRINT_ALGO_LEARN_VIEW_BACKUP_H_
