/*
 * Works out with plain loops what pasting a warped view mask onto a mosaic canvas should give: the
 * canvas, its origin and the gain in covered pixels. Both models first place the mask through
 * warpModel, then grow the canvas up or left where the placement is negative, and add the mask.
 * shiftedModel uses a canvas packed eight pixels to a byte and returns the grown one; trialModel
 * uses one byte per pixel and returns the input canvas with only origin and gain updated. A result
 * beyond 600 by 800 leaves everything unchanged with zero gain.
 */
#include "mosaic_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/alg_image.h"

namespace enrol_model {

namespace {

// x and y place the warped image's top left pixel on the canvas and may be negative; they mean
// nothing when refused is set.
struct Warped {
  bool refused = false;
  Grid image;  // 8-bit
  int64_t x = 0, y = 0;
};

// Common first steps: the mapped corners' box, the shifted transform, the
// warp onto the box (or a zero image of the mask's size for an empty box)
// and the placement. Boxes beyond 600 × 800 are refused before the warp.
Warped warpModel(const Grid& mask, const int32_t t[9], int32_t originX, int32_t originY) {
  const int32_t w = mask.width, h = mask.height;
  const int32_t corners[4][2] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  int32_t values[9];
  std::memcpy(values, t, sizeof(values));
  AlgImage transform{3, 3, 12, 36, 4, values};
  for (const auto& corner : corners) {
    int32_t mapped[2];
    mapPoint(corner, mapped, &transform);
    minX = std::min<int64_t>(minX, mapped[0]);
    maxX = std::max<int64_t>(maxX, mapped[0]);
    minY = std::min<int64_t>(minY, mapped[1]);
    maxY = std::max<int64_t>(maxY, mapped[1]);
  }
  Warped out;
  // The difference of the corners, without adding one: under a pure whole-pixel shift an 80 pixel
  // wide mask has corners 0 and 79 and a box 79 wide.
  const int64_t W = maxX - minX, H = maxY - minY;
  if (W > 600 || H > 800) {
    out.refused = true;
    return out;
  }
  int32_t shifted[9];
  std::memcpy(shifted, t, sizeof(shifted));
  // Moves the box's corner to 0, with 256 units to a pixel: minX = -3 adds 768. Unsigned
  // arithmetic lets large shifts wrap without undefined behaviour.
  shifted[2] = static_cast<int32_t>(static_cast<uint32_t>(shifted[2]) - static_cast<uint32_t>(256 * minX));
  shifted[5] = static_cast<int32_t>(static_cast<uint32_t>(shifted[5]) - static_cast<uint32_t>(256 * minY));
  AlgImage shiftedTransform{3, 3, 12, 36, 4, shifted};
  if (W == 0 || H == 0) {
    // The blank image sets no pixels, but its size still counts and can grow the canvas.
    out.image = {w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), 0)};
  } else {
    out.image = {static_cast<int32_t>(W), static_cast<int32_t>(H), std::vector<uint8_t>(static_cast<size_t>(W * H), 0)};
    warpImage(mask.bytes.data(), out.image.bytes.data(), &shiftedTransform, h, w, out.image.height,
              out.image.width);
  }
  out.x = minX + originX;
  out.y = minY + originY;
  return out;
}

int32_t setBits(const Grid& g) {
  int32_t n = 0;
  for (uint8_t b : g.bytes) {
    for (int i = 0; i < 8; ++i) n += (b >> i) & 1;
  }
  return n;
}

int32_t nonZero(const Grid& g) {
  return static_cast<int32_t>(std::count_if(g.bytes.begin(), g.bytes.end(), [](uint8_t b) { return b != 0; }));
}

}  // namespace

Outcome shiftedModel(const Grid& mask, const Grid& canvas, const int32_t t[9], int32_t originX, int32_t originY) {
  const Outcome unchanged{canvas, originX, originY, 0};
  const Warped warped = warpModel(mask, t, originX, originY);
  if (warped.refused) return unchanged;
  int64_t x = warped.x, y = warped.y;
  int64_t growTop = 0;
  if (y < 0) {
    growTop = -y;
    y = 0;
  }
  int64_t growBytes = 0, growLeft = 0;
  if (x < 0) {
    // Rounds the missing columns up to whole bytes: x = -3 gives 1 byte and x becomes 5, while x =
    // -8 also gives 1 byte and x becomes 0.
    growBytes = (7 - x) >> 3;
    growLeft = 8 * growBytes;
    x += growLeft;
  }
  // The canvas width is in bytes here, hence the factor 8; the mask width is in pixels.
  const int64_t widthPixels = std::max<int64_t>(warped.image.width + x, 8 * int64_t{canvas.width} + growLeft);
  const int64_t widthBytes = (widthPixels + 7) / 8;
  const int64_t height = std::max<int64_t>(warped.image.height + y, canvas.height + growTop);
  // Checked after rounding up to bytes, so the widest accepted canvas is 75 bytes.
  if (height > 800 || 8 * widthBytes > 600) return unchanged;
  Outcome out;
  out.canvas = {static_cast<int32_t>(widthBytes), static_cast<int32_t>(height),
                std::vector<uint8_t>(static_cast<size_t>(widthBytes * height), 0)};
  for (int32_t r = 0; r < canvas.height; ++r) {
    for (int32_t k = 0; k < canvas.width; ++k) {
      // Growth on the left is a whole number of bytes, so old rows move without any bit shifting.
      out.canvas.bytes[static_cast<size_t>((r + growTop) * widthBytes + growBytes + k)] =
          canvas.bytes[static_cast<size_t>(r * canvas.width + k)];
    }
  }
  for (int32_t r = 0; r < warped.image.height; ++r) {
    for (int32_t c = 0; c < warped.image.width; ++c) {
      if (warped.image.bytes[static_cast<size_t>(r * warped.image.width + c)] == 0) continue;
      const int64_t px = x + c;
      // The lowest bit is the leftmost pixel: column 13 is bit 5 of byte 1. The OR keeps pixels
      // already set.
      out.canvas.bytes[static_cast<size_t>((y + r) * widthBytes + px / 8)] |= static_cast<uint8_t>(1u << (px % 8));
    }
  }
  out.originX = originX + static_cast<int32_t>(growLeft);
  out.originY = originY + static_cast<int32_t>(growTop);
  // Pixels that were already covered add nothing, so only new coverage counts.
  out.gain = setBits(out.canvas) - setBits(canvas);
  return out;
}

Outcome trialModel(const Grid& mask, const Grid& canvas, const int32_t t[9], int32_t originX, int32_t originY) {
  const Outcome unchanged{canvas, originX, originY, 0};
  const Warped warped = warpModel(mask, t, originX, originY);
  if (warped.refused) return unchanged;
  int64_t x = warped.x, y = warped.y;
  int64_t growTop = 0, growLeft = 0;
  if (y < 0) {
    growTop = -y;
    y = 0;
  }
  if (x < 0) {
    // Grows by the exact pixel count, so x = -3 moves the origin by 3 here but by 8 in
    // shiftedModel.
    growLeft = -x;
    x = 0;
  }
  const int64_t width = std::max<int64_t>(warped.image.width + x, canvas.width + growLeft);
  const int64_t height = std::max<int64_t>(warped.image.height + y, canvas.height + growTop);
  if (height > 800 || width > 600) return unchanged;
  Grid grown{static_cast<int32_t>(width), static_cast<int32_t>(height),
             std::vector<uint8_t>(static_cast<size_t>(width * height), 0)};
  for (int32_t r = 0; r < canvas.height; ++r) {
    for (int32_t c = 0; c < canvas.width; ++c) {
      grown.bytes[static_cast<size_t>((r + growTop) * width + growLeft + c)] =
          canvas.bytes[static_cast<size_t>(r * canvas.width + c)];
    }
  }
  for (int32_t r = 0; r < warped.image.height; ++r) {
    for (int32_t c = 0; c < warped.image.width; ++c) {
      const uint8_t v = warped.image.bytes[static_cast<size_t>(r * warped.image.width + c)];
      // Zero pixels are skipped so that the mask never erases existing coverage.
      if (v != 0) grown.bytes[static_cast<size_t>((y + r) * width + x + c)] = v;
    }
  }
  // The grown grid serves only for counting and is dropped.
  return {canvas, originX + static_cast<int32_t>(growLeft), originY + static_cast<int32_t>(growTop),
          nonZero(grown) - nonZero(canvas)};
}

}  // namespace enrol_model
