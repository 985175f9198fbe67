// A literal model of frame preprocessing and finger detection, written
// straight from the description of each step with plain loops and wide
// arithmetic, for the bit-exact tables of the tests. The steps built
// elsewhere in the library (flat-field correction, smoothing, spectral
// measures, refresh test) are called as they are; each has its own tests.
#ifndef FINGERPRINT_ALGO_FRAMES_TESTS_PREPROCESS_MODEL_H_
#define FINGERPRINT_ALGO_FRAMES_TESTS_PREPROCESS_MODEL_H_

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alg_image.h"
#include "fourier/enhanced_refresh.h"
#include "frames/flat_field.h"
#include "fourier/fourier_measures.h"
#include "frames/frame_background.h"
#include "frame_geometry.h"
#include "preprocess_state.h"
#include "features/smooth_image.h"

namespace preprocess_model {

constexpr int W = kFrameWidth, H = kFrameHeight, N = kFramePixels;

inline void repair(uint16_t* f) {
  // The top and bottom rows come first and skip the corners. The column pass below then fills each
  // corner from its already repaired neighbour, so f[0] ends up with the value of pixel (1, 1).
  for (int x = 1; x <= W - 2; ++x) f[x] = f[W + x], f[(H - 1) * W + x] = f[(H - 2) * W + x];
  for (int y = 0; y < H; ++y) f[y * W] = f[y * W + 1], f[y * W + W - 1] = f[y * W + W - 2];
  // Each of these rows becomes the floored average of the rows above and below it: 101 and 104
  // give 102. None of the three is a neighbour of another, so their order does not matter.
  for (int r : {19, 39, 59})
    for (int x = 0; x < W; ++x) f[r * W + x] = static_cast<uint16_t>((f[(r - 1) * W + x] + f[(r + 1) * W + x]) >> 1);
}

inline int64_t level(const uint16_t* f) {
  int64_t s = 0;
  for (int i = 0; i < N; ++i) s += f[i];
  // The mean is truncated before the shift, and both steps must stay separate to match bit for
  // bit. A uniform frame of 1920 has level 120.
  return (s / N) >> 4;
}

inline void diff(const uint16_t* f, PreProcessState* st) {
  for (int i = 0; i < N; ++i)
    st->diffMap[i] = static_cast<uint8_t>(std::abs(int64_t{st->background[i]} - int16_t(f[i])) >> 4);
}

// The vector is taken by value, so the caller's samples stay intact and calls can be nested. Each
// row is shifted to a mean near 5000: a sample of 1900 in a row of mean 2000 becomes 4900, and a
// negative result wraps into 16 bits.
inline std::vector<uint16_t> normRows(std::vector<uint16_t> v) {
  for (int y = 0; y < H; ++y) {
    uint64_t s = 0;
    for (int x = 0; x < W; ++x) s += v[y * W + x];
    for (int x = 0; x < W; ++x) v[y * W + x] = static_cast<uint16_t>(v[y * W + x] + 5000 - int64_t(s / 80));
  }
  return v;
}

inline std::vector<uint16_t> normCols(std::vector<uint16_t> v) {
  for (int x = 0; x < W; ++x) {
    uint64_t s = 0;
    for (int y = 0; y < H; ++y) s += v[y * W + x];
    for (int y = 0; y < H; ++y) v[y * W + x] = static_cast<uint16_t>(v[y * W + x] + 5000 - int64_t(s / 80));
  }
  return v;
}

inline std::vector<uint16_t> smooth(std::vector<uint16_t> v) {
  AlgImage img;
  initImageHeader(&img, W, H, 2);
  img.data = v.data();
  // Source and destination are the same image, which points into this function's own copy, so the
  // caller's vector is not smoothed.
  smoothImage(&img, &img, makePoint(-1, -1), kFrameKernel);
  return v;
}

inline void stretch(const uint16_t* frame, const int16_t* bg, const std::vector<uint16_t>& src, uint8_t* dst, int h,
                    int w, bool white) {
  // For each pixel, hi and lo hold the largest and smallest source sample on a cross reaching five
  // pixels each way. The cross is clipped at the image edge, so a corner pixel sees six samples
  // along each arm.
  std::vector<int64_t> hi(h * w), lo(h * w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int64_t mx = 0, mn = 65535;
      for (int r = y - 5; r <= y + 5; ++r)
        if (r >= 0 && r < h) mx = std::max<int64_t>(mx, src[r * w + x]), mn = std::min<int64_t>(mn, src[r * w + x]);
      for (int c = x - 5; c <= x + 5; ++c)
        if (c >= 0 && c < w) mx = std::max<int64_t>(mx, src[y * w + c]), mn = std::min<int64_t>(mn, src[y * w + c]);
      hi[y * w + x] = mx, lo[y * w + x] = mn;
    }
  int64_t sum = 0, count = 0;
  for (int i = 0; i < h * w; ++i) {
    // Only differences above 80 enter the average, and a fifth of that average becomes the cut-off
    // t. Differences averaging 500 give t = 100; with none above 80, t is 0 and no pixel is
    // suppressed.
    const int64_t d = std::abs(int64_t{bg[i]} - frame[i]);
    if (d > 80) sum += d, ++count;
  }
  const int64_t t = count == 0 ? 0 : (sum / count) / 5;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // r1 and c1 are exclusive. Inside the image the two diagonals cover the pixel and its four
      // diagonal neighbours; at the corner (0, 0) they cover the 2 × 2 block there.
      const int r0 = std::max(y - 1, 0), r1 = std::min(y + 2, h), c0 = std::max(x - 1, 0), c1 = std::min(x + 2, w);
      int64_t upper = 65535, lower = 0;
      for (int r = r0, c = c0; r < r1 && c < c1; ++r, ++c)
        upper = std::min(upper, hi[r * w + c]), lower = std::max(lower, lo[r * w + c]);
      for (int r = r1 - 1, c = c0; r >= r0 && c < c1; --r, ++c)
        upper = std::min(upper, hi[r * w + c]), lower = std::max(lower, lo[r * w + c]);
      const int i = y * w + x;
      // Any two of the crosses compared here share a pixel, so upper cannot fall below lower, and
      // the equality test is enough to avoid dividing by zero. With bounds 1000 and 1200, a sample
      // of 1100 gives 127, which is written as 128.
      int64_t s = upper == lower ? 255 : ((src[i] - lower) * 255) / (upper - lower);
      if (std::abs(int64_t{bg[i]} - frame[i]) < t) s = 0;
      // The output is inverted: s = 0 becomes 255, and s of 255 or more becomes 0. Samples below
      // lower make s negative and also give 255, as does a frame sample of 4095 when white is set.
      dst[i] = (white && frame[i] == 4095) || s < 0 ? 255 : static_cast<uint8_t>(255 - std::min<int64_t>(s, 255));
    }
}

inline std::vector<uint8_t> resample(const std::vector<uint8_t>& src) {
  const int k[5] = {16, 64, 96, 64, 16};
  // Mirroring does not repeat the edge sample: for a length of 80, index -1 maps to 1 and index 80
  // maps to 78.
  auto mir = [](int p, int len) { return p < 0 ? -p : p >= len ? 2 * (len - 1) - p : p; };
  std::vector<int64_t> padded((H + 4) * (W + 4)), rows((H + 4) * W), out(N);
  for (int y = 0; y < H + 4; ++y)
    for (int x = 0; x < W + 4; ++x) padded[y * (W + 4) + x] = int64_t{src[mir(y - 2, H) * W + mir(x - 2, W)]} * 256;
  for (int y = 0; y < H + 4; ++y)
    for (int x = 0; x < W; ++x) {
      // The weights add up to 256, so the shift by 8 keeps the scale, and the factor 256 applied
      // while padding carries eight fraction bits through both passes.
      int64_t s = 0;
      for (int i = 0; i < 5; ++i) s += k[i] * padded[y * (W + 4) + x + i];
      rows[y * W + x] = s >> 8;
    }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int64_t s = 0;
      for (int i = 0; i < 5; ++i) s += k[i] * rows[(y + i) * W + x];
      out[y * W + x] = static_cast<uint16_t>(s >> 8);
    }
  std::vector<uint8_t> dst(64 * 64);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) dst[r * 64 + c] = static_cast<uint8_t>(out[((r * 80) >> 6) * W + ((c * 80) >> 6)] >> 8);
  return dst;
}

// The two cover measures; false for a sparse frame.
inline bool measures(const uint16_t* f, int32_t quads[4], int32_t* whole) {
  // 3264 zeros are 51 % of the 6400 pixels. Nothing is written on this path, so callers must not
  // use quads or whole after a false result.
  if (std::count(f, f + N, 0) >= 3264) return false;
  std::vector<uint8_t> narrow(N);
  for (int i = 0; i < N; ++i) narrow[i] = static_cast<uint8_t>(f[i] >> 4);
  std::vector<uint8_t> view = resample(narrow);
  AlgImage img;
  initImageHeader(&img, 64, 64, 1);
  img.data = view.data();
  spectrum64Measure(&img, whole);
  for (int q = 0; q < 4; ++q) {
    std::vector<uint8_t> quad(32 * 32);
    // Quadrants are numbered row by row: q = 1 is the upper right one and q = 2 the lower left.
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 32; ++c) quad[r * 32 + c] = view[((q / 2) * 32 + r) * 64 + (q % 2) * 32 + c];
    initImageHeader(&img, 32, 32, 1);
    img.data = quad.data();
    spectrum32Measure(&img, &quads[q]);
  }
  return true;
}

// Mode 2 is absent on purpose of the rule used in preProcess: it learns the background again but
// keeps the stored cover baselines.
inline bool baselineMode(int32_t m) { return m == 0 || m == -1 || m == 3; }

// Cover measure answers as the detection text gives them.
inline int32_t cover32(PreProcessState* st, const uint16_t* f, int32_t mode, int32_t threshold) {
  int32_t q[4], w;
  if (!measures(f, q, &w)) return 0;
  if (baselineMode(mode)) {
    std::memcpy(st->quadBaseline, q, sizeof q);
    return 0;
  }
  int changed = 0;
  // Only a rise counts, and it must exceed the threshold: with 40, a rise of exactly 40 does not
  // count. Two of the four quadrants are needed for 135.
  for (int k = 0; k < 4; ++k) changed += int64_t{q[k]} - st->quadBaseline[k] > threshold;
  return changed >= 2 ? 135 : 0;
}

inline int32_t cover64(PreProcessState* st, const uint16_t* f, int32_t mode) {
  int32_t q[4], w;
  if (!measures(f, q, &w)) return 0;
  if (baselineMode(mode)) {
    st->baseline64 = w;
    return 0;
  }
  // The difference stays in the state because up() reads it after the call. A sparse frame returns
  // earlier and leaves the previous value there.
  st->delta64 = w - st->baseline64;
  return st->delta64 > 10 ? 135 : 0;
}

inline int32_t preProcess(uint16_t* frame, PreProcessState* st, int32_t flags, int32_t* mode, int32_t threshold,
                          int32_t refresh) {
  repair(frame);
  // The copy is made after the repair, so the caller gets back the repaired frame while the later
  // steps work on their own samples.
  std::vector<uint16_t> work(frame, frame + N);
  const int32_t m = *mode;
  const bool invert = flags & 1, offset = flags & 2;
  if (m == 0 || m == -1 || m == 3 || m == 2) {
    st->meanLevel = static_cast<int32_t>(level(work.data()));
    st->upMargin = 8;
    st->responseCount = st->learnCount = 0;
    if (m != 2) {
      if (m == 0) st->convergence = 0;
      if (m == -1) st->convergence = 1;
      // These calls store baselines, because m is still the initialisation mode. They return
      // before the threshold 40 is used.
      cover32(st, frame, m, 40);
      cover64(st, frame, m);
    }
    for (int i = 0; i < N; ++i) st->gainMap[i] = 8192, st->background[i] = 0, st->diffMap[i] = 0;
    learnBackground(work.data(), st, invert, offset);
    *mode = 1;
    return 0;
  }
  // The difference map is taken before flat-field correction gets the state, so it measures the
  // frame against the background as it stood on entry.
  diff(frame, st);
  flatFieldCorrect(work.data(), st, invert, offset);
  const std::vector<uint16_t> corrected(st->corrected, st->corrected + N);
  if (flags & 4) {
    stretch(work.data(), st->background, corrected, st->enhanced, H, W, true);
    stretch(work.data(), st->background, normCols(corrected), st->enhancedNorm, H, W, true);
  } else {
    stretch(work.data(), st->background, smooth(corrected), st->enhanced, H, W, true);
    // learnCount is read after flatFieldCorrect has run. The candidate is built under the same
    // conditions as the refresh below needs, so the refresh compares images from the same frame.
    if (st->learnCount <= 10)
      stretch(work.data(), st->background, smooth(normRows(normCols(corrected))), st->enhancedNorm, H, W, true);
    else if (refresh == 1)
      stretch(work.data(), st->background, smooth(normRows(corrected)), st->candidate, H, W, true);
  }
  st->changed = 0;
  if (refresh == 1 && st->learnCount > 10 && !(flags & 4)) refreshEnhanced(st->enhanced, st->candidate, threshold, &st->changed);
  return 0;
}

// The detection checks with their own quiet-frame counter, reset (as the
// library's is) at every (re)initialisation the model itself runs.
struct Detector {
  int32_t quiet = 0;

  void reinit(uint16_t* f, PreProcessState* st, int32_t modeWord) {
    // preProcess overwrites the mode word with 1, so it gets a local copy and the caller's word
    // stays as it was.
    int32_t m = modeWord;
    preProcess(f, st, 1, &m, 1000, 0);
    quiet = 0;
  }

  int32_t down(uint16_t* f, PreProcessState* st, int32_t* mode, int32_t confirm) {
    repair(f);
    const int64_t lv = level(f);
    if (st->convergence == 1) return cover32(st, f, *mode, 40);
    const int32_t r = cover32(st, f, *mode, 40);
    // This call is made for the delta64 or baseline it leaves in the state; its answer is ignored.
    cover64(st, f, *mode);
    if (r == 135) return 135;
    if (lv - st->meanLevel > 10 && lv <= 220) {
      reinit(f, st, 3);
      return 0;
    }
    if (st->convergence != 2 && quiet <= confirm) {
      ++quiet;
      // With confirm = 5, the fifth quiet frame in the count sets convergence to 2.
      if (quiet == confirm) st->convergence = 2;
    }
    return 0;
  }

  int32_t up(uint16_t* f, PreProcessState* st, int32_t* mode) {
    repair(f);
    const int64_t lv = level(f);
    if (st->convergence == 1) {
      if (cover32(st, f, *mode, 20) == 135) return 135;
      if (lv > st->meanLevel + 4) {
        cover64(st, f, *mode);
        if (st->delta64 >= -10 && st->delta64 <= 10) reinit(f, st, 2);
      }
      return 0;
    }
    if (cover32(st, f, *mode, 20) == 135) return 135;
    cover64(st, f, *mode);
    if (st->delta64 < -10 || st->delta64 > 10) {
      if (st->meanLevel < lv && lv <= 220) reinit(f, st, 3);
      return 0;
    }
    // A frame darker than the learned level by more than upMargin leaves convergence as it is, so
    // the next call takes this same path again.
    if (st->meanLevel - lv > st->upMargin) return 0;
    if (st->meanLevel < lv) reinit(f, st, 3);
    st->convergence = 1;
    return 0;
  }
};

}  // namespace preprocess_model

#endif  // FINGERPRINT_ALGO_FRAMES_TESTS_PREPROCESS_MODEL_H_
