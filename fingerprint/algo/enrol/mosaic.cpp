/*
 * Measures and draws the area that view footprints cover. Both pastes start with warpMask, which
 * turns the mask into an image and a position on the canvas; one paste then builds a new
 * bit-packed canvas, the other only counts new pixels on a canvas with one byte per pixel.
 * drawMosaic starts from the reference square and hands canvas and origin from one paste to the
 * next, and rebuildMosaic puts the result into the record. A null canvas means memory ran out,
 * while a refused paste gives the old canvas back with gain 0, so the two must be told apart.
 */
#include "enrol/mosaic.h"

#include <algorithm>
#include <bit>

#include "alg_api.h"
#include "core/alg_memory.h"
#include "enrol/local_transform.h"
#include "enrol/view_links.h"
#include "features/ftr_record.h"

namespace {

enum class WarpResult { kWarped, kRefused, kNoMemory };

// The mask moved into the canvas frame: an 8-bit image of the mapped corners'
// bounding box (or, for a degenerate box, an all-zero image of the mask's
// size) and its placement in canvas pixels before any growth.
struct WarpedMask {
  AlgImage* image = nullptr;
  int64_t x = 0;
  int64_t y = 0;
};

WarpResult warpMask(const AlgImage* mask, const AlgImage* T, int32_t originX, int32_t originY,
                    WarpedMask* out) {
  const int32_t w = mask->width;
  const int32_t h = mask->height;
  const int32_t corners[4][2] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t mapped[2];
    mapPoint(corners[i], mapped, T);
    minX = i == 0 ? mapped[0] : std::min(minX, mapped[0]);
    maxX = i == 0 ? mapped[0] : std::max(maxX, mapped[0]);
    minY = i == 0 ? mapped[1] : std::min(minY, mapped[1]);
    maxY = i == 0 ? mapped[1] : std::max(maxY, mapped[1]);
  }
  // In 64 bits: a degenerate transform can spread the corners over the
  // whole 32-bit range.
  const int64_t boxWidth = static_cast<int64_t>(maxX) - minX;
  // The size is the distance between the outer corners, not a pixel count: under the identity, an
  // 80-pixel side runs from 0 to 79 and gives a box side of 79.
  const int64_t boxHeight = static_cast<int64_t>(maxY) - minY;
  if (boxWidth > kMosaicMaxWidth || boxHeight > kMosaicMaxHeight) return WarpResult::kRefused;

  // A box without width or height has nothing to warp into. The blank image of the mask's size
  // adds no coverage, yet its size and position still count when a paste works out the growth.
  const bool empty = boxWidth == 0 || boxHeight == 0;
  AlgImage* warped = empty ? createImage(w, h, 1)
                           : createImage(static_cast<int32_t>(boxWidth), static_cast<int32_t>(boxHeight), 1);
  if (warped == nullptr) return WarpResult::kNoMemory;
  alg_memset(warped->data, 0, static_cast<size_t>(warped->size));
  if (!empty) {
    // Move the box to the origin; 32-bit wrap as the stored transforms use.
    LocalTransform shifted(T);
    // Translations are in 1/256 pixel: for minX = -5 this adds 1,280, which brings the leftmost
    // corner to column 0. Unsigned arithmetic keeps the wrap well defined.
    shifted.values[2] = static_cast<int32_t>(static_cast<uint32_t>(shifted.values[2]) -
                                             static_cast<uint32_t>(minX) * 256u);
    shifted.values[5] = static_cast<int32_t>(static_cast<uint32_t>(shifted.values[5]) -
                                             static_cast<uint32_t>(minY) * 256u);
    warpImage(static_cast<const uint8_t*>(mask->data), static_cast<uint8_t*>(warped->data), shifted.get(), h,
              w, warped->height, warped->width);
  }
  out->image = warped;
  // A small box can still lie near the 32-bit limits, so corner and origin are added in 64 bits.
  // The size checks in the pastes then refuse such a position before it is narrowed.
  out->x = static_cast<int64_t>(minX) + originX;
  out->y = static_cast<int64_t>(minY) + originY;
  return WarpResult::kWarped;
}

}  // namespace

int32_t countMaskBits(const AlgImage* canvas) {
  const auto* bytes = static_cast<const uint8_t*>(canvas->data);
  int32_t bits = 0;
  // Spare bits at the right end of a row are counted too, so a paste has to leave them 0.
  for (int32_t i = 0; i < canvas->size; ++i) bits += std::popcount(static_cast<uint32_t>(bytes[i]));
  return bits;
}

AlgImage* newSquareCanvas() {
  AlgImage* canvas = createImage(kViewSquareBytes, kViewSide, 1);
  if (canvas != nullptr) alg_memset(canvas->data, 0xFF, static_cast<size_t>(canvas->size));
  return canvas;
}

AlgImage* newFootprintMask(uint8_t value) {
  AlgImage* mask = createImage(kViewSide, kViewSide, 1);
  if (mask != nullptr) alg_memset(mask->data, value, static_cast<size_t>(mask->size));
  return mask;
}

AlgImage* pasteViewMaskShifted(const AlgImage* mask, AlgImage* canvas, const AlgImage* T,
                               int32_t* originX, int32_t* originY, int32_t* gain) {
  WarpedMask warped;
  const WarpResult result = warpMask(mask, T, *originX, *originY, &warped);
  if (result == WarpResult::kNoMemory) return nullptr;
  if (result == WarpResult::kRefused) {
    *gain = 0;
    return canvas;
  }
  int64_t x = warped.x;
  int64_t y = warped.y;
  // A mask that starts above the canvas, at y = -5 say, needs 5 new rows on top and then starts at
  // row 0.
  const int64_t growTop = y < 0 ? -y : 0;
  y += growTop;
  // The canvas grows left by whole bytes, so the old bits keep their place
  // within a byte.
  const int64_t growBytes = x < 0 ? (7 - x) >> 3 : 0;
  const int64_t growLeft = 8 * growBytes;
  x += growLeft;
  // The wider of the shifted mask and the shifted old canvas decides. A 79-pixel mask at x = -9
  // ends at 7 + 79 = 86, the old 10 bytes at 80 + 16 = 96, so the row takes 12 bytes.
  const int64_t widthPixels =
      std::max<int64_t>(warped.image->width + x, 8 * static_cast<int64_t>(canvas->width) + growLeft);
  const int64_t widthBytes = (widthPixels + 7) / 8;
  const int64_t height = std::max<int64_t>(warped.image->height + y, canvas->height + growTop);
  // The width is checked after rounding to bytes: 75 bytes are exactly 600 pixels and pass, 76
  // make 608 and are refused.
  if (height > kMosaicMaxHeight || 8 * widthBytes > kMosaicMaxWidth) {
    releaseImage(warped.image);
    *gain = 0;
    return canvas;
  }
  // The result is built in a separate image, so running out of memory here leaves the caller's
  // canvas intact.
  AlgImage* grown = createImage(static_cast<int32_t>(widthBytes), static_cast<int32_t>(height), 1);
  if (grown == nullptr) {
    releaseImage(warped.image);
    return nullptr;
  }
  auto* out = static_cast<uint8_t*>(grown->data);
  alg_memset(out, 0, static_cast<size_t>(grown->size));
  const auto* old = static_cast<const uint8_t*>(canvas->data);
  // Old rows move down by growTop and right by whole bytes, so a plain byte copy is enough and no
  // bits need shifting.
  for (int32_t r = 0; r < canvas->height; ++r) {
    alg_memcpy(out + (r + growTop) * grown->width + growBytes, old + r * canvas->width,
               static_cast<size_t>(canvas->width));
  }
  const auto* pixels = static_cast<const uint8_t*>(warped.image->data);
  for (int32_t r = 0; r < warped.image->height; ++r) {
    uint8_t* row = out + (y + r) * grown->width;
    for (int32_t c = 0; c < warped.image->width; ++c) {
      if (pixels[r * warped.image->width + c] == 0) continue;
      const int64_t column = x + c;
      // The bit is ORed in, so coverage drawn earlier stays. Column 13 is bit 5 of byte 1.
      row[column >> 3] = static_cast<uint8_t>(row[column >> 3] | (1u << (column & 7)));
    }
  }
  releaseImage(warped.image);
  *originY += static_cast<int32_t>(growTop);
  *originX += static_cast<int32_t>(growLeft);
  *gain = countMaskBits(grown) - countMaskBits(canvas);
  // The gain needs the old canvas's bit count, so it can be released only now. From here the
  // caller's former pointer is invalid and the returned one replaces it.
  releaseImage(canvas);
  return grown;
}

AlgImage* pasteViewMask(const AlgImage* mask, AlgImage* canvas, const AlgImage* T, int32_t* originX,
                        int32_t* originY, int32_t* gain) {
  WarpedMask warped;
  const WarpResult result = warpMask(mask, T, *originX, *originY, &warped);
  if (result == WarpResult::kNoMemory) return nullptr;
  if (result == WarpResult::kRefused) {
    *gain = 0;
    return canvas;
  }
  // One byte holds one pixel here, so growth is exact: x = -9 grows by 9, where the bit-packed
  // paste grows by 16. The origins of the two pastes can therefore differ.
  const int64_t growTop = warped.y < 0 ? -warped.y : 0;
  const int64_t growLeft = warped.x < 0 ? -warped.x : 0;
  const int64_t x = warped.x + growLeft;
  const int64_t y = warped.y + growTop;
  const int64_t width = std::max<int64_t>(warped.image->width + x, canvas->width + growLeft);
  const int64_t height = std::max<int64_t>(warped.image->height + y, canvas->height + growTop);
  if (height > kMosaicMaxHeight || width > kMosaicMaxWidth) {
    releaseImage(warped.image);
    *gain = 0;
    return canvas;
  }
  // The grown canvas is the old one with the warped pixels written over it,
  // so the gain is the warped pixels that land where the old canvas has
  // nothing; the grown canvas itself need not be built.
  const auto* old = static_cast<const uint8_t*>(canvas->data);
  const auto* pixels = static_cast<const uint8_t*>(warped.image->data);
  int32_t added = 0;
  for (int32_t r = 0; r < warped.image->height; ++r) {
    const int64_t oldRow = warped.y + r;
    for (int32_t c = 0; c < warped.image->width; ++c) {
      if (pixels[r * warped.image->width + c] == 0) continue;
      const int64_t oldColumn = warped.x + c;
      // Positions are in the old canvas's frame, before growth, so they may be negative. Pixels
      // outside it count as new: on a fully covered 80 × 80 canvas, a solid 79 × 79 box at (40, 0)
      // has 39 columns outside and gains 39 × 79 = 3,081.
      const bool inside = oldRow >= 0 && oldRow < canvas->height && oldColumn >= 0 && oldColumn < canvas->width;
      if (!inside || old[oldRow * canvas->width + oldColumn] == 0) ++added;
    }
  }
  releaseImage(warped.image);
  *originY += static_cast<int32_t>(growTop);
  *originX += static_cast<int32_t>(growLeft);
  *gain = added;
  return canvas;
}

AlgImage* drawMosaic(const TemplateRecord* record, uint32_t nViews, int32_t* originX, int32_t* originY) {
  AlgImage* mask = newFootprintMask(255);
  AlgImage* canvas = newSquareCanvas();
  int32_t x = 0, y = 0;
  const int32_t ref = record->refView;
  // The null checks in the condition cover both a failed first allocation and a paste that failed
  // in the previous round.
  for (int32_t i = 0; i < static_cast<int32_t>(nViews) && mask != nullptr && canvas != nullptr; ++i) {
    if (i == ref) continue;
    // Older views keep the reference view's link to them, newer ones their
    // own link to it.
    const AlgImage* link = i < ref ? linkTransform(record, ref, i) : linkTransform(record, i, ref);
    // A view without a transform to the reference view has no known place and adds nothing to the
    // mosaic.
    if (link == nullptr) continue;
    LocalTransform toReference(link);
    // The link stored with the reference view leads from it to the older view i, while the paste
    // needs the way from i to the reference.
    if (i < ref) invertTransform(link, toReference.get());
    int32_t gain = 0;
    AlgImage* pasted = pasteViewMaskShifted(mask, canvas, toReference.get(), &x, &y, &gain);
    // After a failed paste the old canvas still belongs to this function. Releasing it and taking
    // over the null ends the loop without a leak.
    if (pasted == nullptr) releaseImage(canvas);
    canvas = pasted;
  }
  if (mask == nullptr || canvas == nullptr) {
    if (mask != nullptr) releaseImage(mask);
    if (canvas != nullptr) releaseImage(canvas);
    return nullptr;
  }
  releaseImage(mask);
  *originX = x;
  *originY = y;
  return canvas;
}

int32_t rebuildMosaic(TemplateRecord* record) {
  int32_t x = 0, y = 0;
  // Drawing reads the links and refView but not the old mosaic, which is released only once its
  // replacement is complete.
  AlgImage* canvas = drawMosaic(record, record->nViews, &x, &y);
  if (canvas == nullptr) return ALG_NO_MEMORY;
  releaseImageRef(&record->mosaic);
  record->mosaic = canvas;
  record->mosaicX = x;
  record->mosaicY = y;
  return ALG_OK;
}
