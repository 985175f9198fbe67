// Keeping a template's view links true when a view's content changes, the
// placement of a probe in the coverage mosaic through the reference view, and
// the deep copy of a feature record into a view.
//
// For views a > b, L(a, b) is the transform of links[linkBase(a) + b]; it
// maps view a's coordinates into view b's. A placeholder link has no
// transform. T maps the probe into the matched view w. Products are those of
// multiplyTransform (A × B applies B first); every temporary lives on the
// stack, so the relink operations need no memory. Tags never change.
#ifndef FINGERPRINT_ALGO_ENROL_LINK_MAINTENANCE_H_
#define FINGERPRINT_ALGO_ENROL_LINK_MAINTENANCE_H_

#include <cstdint>

#include "core/alg_image.h"
#include "features/ftr_record.h"
#include "template/template_record.h"

// The newest content is ranked this; the ranks of a full template stay a
// permutation of 0 .. 42.
inline constexpr int32_t kFreshestAgeRank = static_cast<int32_t>(kMaxTemplateViews) - 1;

// View r (the victim) now holds the probe matched on view w (both below
// nViews; run on a full template). insertTotal += 1; area(r) = gain,
// matchCount(r) = matchCount(w), learnState(r) = 1, probeImage copied into
// r's binary image; r becomes the freshest view; every link between r and
// another view is re-expressed through w and T where the source and the
// target link both carry a transform. r = w acts as relinkReplacedView.
void relinkViews(int32_t w, int32_t r, int32_t gain, const AlgImage* T, const AlgImage* probeImage,
                 TemplateRecord* rec);

// View w now holds the probe. refreshTotal += 1; area(w) = gain,
// refreshCount(w) += 1, probeImage copied into w's binary image, learnState
// 1 or 2 becomes 2; w becomes the freshest view; L(w, u) = L(w, u) × T for
// u < w and L(u, w) = T⁻¹ × L(u, w) for u > w, where a transform exists.
void relinkReplacedView(int32_t w, int32_t gain, const AlgImage* T, const AlgImage* probeImage,
                        TemplateRecord* rec);

// Pastes probeMask into a copy of the mosaic through Tref, the probe's
// transform into the reference frame (written to the caller's 3 × 3 Tref),
// starting from the template's origin; *mosaicOut receives the pasted canvas
// (the caller's), *x and *y the origin after the paste, which is also stored
// in the template. Returns the gain. A view outside the mosaic (inMosaic 0)
// returns 0 and changes nothing; so does exhausted memory, with *mosaicOut
// null.
int32_t relateToReference(const AlgImage* probeMask, const AlgImage* T, int32_t w, int32_t* x, int32_t* y,
                          AlgImage* Tref, AlgImage** mosaicOut, TemplateRecord* rec);

// Deep copy of src into dst, an allocated record without an image: a new
// image with src's pixels, the keypoint count, all 180 keypoint slots and
// the bookkeeping words (not the reserved and spare words). Returns false,
// leaving dst without an image, when memory runs out.
bool copyFtrRecord(const FtrRecord* src, FtrRecord* dst);

#endif  // FINGERPRINT_ALGO_ENROL_LINK_MAINTENANCE_H_
