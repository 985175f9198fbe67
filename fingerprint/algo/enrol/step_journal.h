// The undo record of one enrolment step. The step changes the template in
// place: it appends a view with its links, gives older links new transforms,
// flags older views as placed, moves the reference view and redraws the
// mosaic. The journal keeps what it needs to put all of that back, so that a
// step that runs out of memory leaves the template exactly as it found it.
//
// While a step runs, the template's mosaic is either the one found at the
// start (kept until commit) or a canvas the step drew; the journal owns the
// difference. Transforms replaced on links are kept until commit.
#ifndef FINGERPRINT_ALGO_ENROL_STEP_JOURNAL_H_
#define FINGERPRINT_ALGO_ENROL_STEP_JOURNAL_H_

#include <cstdint>

#include "core/alg_image.h"
#include "template/template_record.h"

class StepJournal {
 public:
  // Notes rec's counts, mosaic fields, view order and inMosaic flags.
  explicit StepJournal(TemplateRecord* rec);
  StepJournal(const StepJournal&) = delete;
  StepJournal& operator=(const StepJournal&) = delete;

  // Gives link a new transform with t's values; the old one (or none) is
  // kept for rollback and released at commit. False when memory runs out
  // (link unchanged).
  bool replaceTransform(ViewLink* link, const AlgImage* t);

  // Sets view v's inMosaic to 1 (the old value is restored on rollback).
  void placeView(uint32_t v);

  // Pastes mask through T into the template's mosaic with
  // pasteViewMaskShifted, moving the template's origin, and writes the gain
  // (0 for a refused paste). False when memory runs out (mosaic, origin and
  // gain unchanged).
  bool pasteIntoMosaic(const AlgImage* mask, const AlgImage* T, int32_t* gain);

  // Replaces the template's mosaic with the square of one view at origin
  // (0, 0). False when memory runs out.
  bool resetMosaic();

  // Replaces the template's mosaic with canvas (which the journal takes).
  void setMosaic(AlgImage* canvas);

  // Removes the views and links appended since the journal started.
  void dropNewViews();

  // Keeps every change and releases what they replaced.
  void commit();

  // Puts the template back as it was when the journal started.
  void rollback();

 private:
  struct Replaced {
    ViewLink* link;
    AlgImage* old;  // the transform it held before the step, or null
  };
  static constexpr uint32_t kCapacity = kMaxTemplateViews + 1;

  TemplateRecord* rec_;
  uint32_t nViews_;
  uint32_t nLinks_;
  AlgImage* mosaic_;
  int32_t refView_;
  int32_t mosaicX_;
  int32_t mosaicY_;
  int32_t mosaicState_;
  int32_t viewOrder_[kMaxTemplateViews];
  int32_t inMosaic_[kMaxTemplateViews];
  Replaced replaced_[kCapacity];
  uint32_t nReplaced_ = 0;
};

#endif  // FINGERPRINT_ALGO_ENROL_STEP_JOURNAL_H_
