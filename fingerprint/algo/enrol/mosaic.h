// The coverage mosaic: a bit-packed map of the finger area a template's views
// cover, drawn in the frame of the reference view, and the pastes that draw a
// view's footprint into a canvas through a transform.
//
// Mosaic canvas: an AlgImage of element size 1 whose width counts bytes; bit
// i (least significant first) of byte k in row y is pixel (8k + i, y); a set
// bit is covered. It never exceeds 600 pixels (75 bytes) by 800 rows. The
// reference view's pixel (0, 0) is canvas pixel (mosaicX, mosaicY).
// Trial canvas: 8-bit, one byte per pixel, non-zero covered; only measured.
// Footprint mask: 8-bit 80 × 80, every pixel 1 (enrolment) or 255 (rebuild);
// a warped pixel is covered when its interpolated value is not 0.
// Transforms: 3 × 3 layout of alg_image.h, view frame → canvas frame.
//
// Gain: covered pixels after a paste minus those before. Every paste maps the
// mask's corners through T, warps the mask onto their bounding box (width
// maxX − minX, height maxY − minY) and places it at (minX + originX,
// minY + originY), growing the canvas to the left or top by moving the
// origin. A box wider than 600 or taller than 800 pixels, bounded in 64 bits
// before anything is allocated, or a grown canvas beyond those limits, is
// refused: gain 0, canvas and origin untouched.
//
// All memory comes from the library's hooks. Unlike the rest of the library
// these functions report exhausted memory (null result or ALG_NO_MEMORY),
// leaving their inputs as they were, so that enrolment can undo a step.
#ifndef FINGERPRINT_ALGO_ENROL_MOSAIC_H_
#define FINGERPRINT_ALGO_ENROL_MOSAIC_H_

#include <cstdint>

#include "core/alg_image.h"
#include "frame_geometry.h"
#include "template/template_record.h"

inline constexpr int32_t kMosaicMaxWidth = 600;
inline constexpr int32_t kMosaicMaxHeight = 800;
// A view's square: 80 × 80 pixels, 10 bytes × 80 rows bit-packed.
inline constexpr int32_t kViewSide = kFrameWidth;
inline constexpr int32_t kViewSquareBytes = kViewSide / 8;

// Set bits in canvas's size bytes (0 for a canvas of size 0).
int32_t countMaskBits(const AlgImage* canvas);

// A new mosaic canvas holding one view's square: 10 bytes × 80 rows of
// 0xFF. Null when memory is exhausted; the caller owns it.
AlgImage* newSquareCanvas();

// A new 80 × 80 footprint mask with every pixel `value`. Null when memory is
// exhausted; the caller owns it.
AlgImage* newFootprintMask(uint8_t value);

// Pastes mask through T into the bit-packed canvas and returns the resulting
// canvas, which the caller owns in place of the one passed in (that one is
// released); *originX, *originY move by the growth and *gain receives the new
// coverage. A refused paste returns canvas itself, origin untouched, gain 0.
// Returns null when memory runs out: canvas is then still the caller's and
// unchanged, origin and gain untouched.
AlgImage* pasteViewMaskShifted(const AlgImage* mask, AlgImage* canvas, const AlgImage* T,
                               int32_t* originX, int32_t* originY, int32_t* gain);

// The same paste onto an 8-bit trial canvas, only for its gain: returns
// canvas unchanged, still the caller's; *originX and *originY advance by the
// growth the paste would need (callers pass scratch values). Returns null,
// writing nothing, when memory runs out.
AlgImage* pasteViewMask(const AlgImage* mask, AlgImage* canvas, const AlgImage* T,
                        int32_t* originX, int32_t* originY, int32_t* gain);

// The mosaic that rebuildMosaic draws, from views 0 .. nViews − 1 only
// (nViews at most record->nViews): a new canvas the caller owns, its origin in
// *originX, *originY. Null, writing nothing, when memory runs out.
AlgImage* drawMosaic(const TemplateRecord* record, uint32_t nViews, int32_t* originX, int32_t* originY);

// Redraws record's mosaic and origin from the reference view's square and
// every view whose link with the reference view has a transform (a mask of
// 255 through that transform, or its inverse for older views); inMosaic
// flags are not consulted. Returns ALG_OK, or ALG_NO_MEMORY leaving the
// mosaic and origin as they were.
int32_t rebuildMosaic(TemplateRecord* record);

#endif  // FINGERPRINT_ALGO_ENROL_MOSAIC_H_
