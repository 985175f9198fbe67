// The separable gain profile against a direct 64-bit reference, with the
// worked cases: a frame equal to its background, a uniform difference, the
// clamped smoothing at the first row and a zero mean.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "frames/gain_profile.h"
#include "testing/heap_checked_test.h"
#include "preprocess_state.h"

namespace {

// Q13 line gains as written out: (sum × 8192 + mean / 2 floored) / mean,
// then the 9-tap box with clamped indices.
std::vector<int64_t> referenceLineGains(const std::vector<int64_t>& sums) {
  int64_t total = 0;
  for (int64_t s : sums) total += s;
  const int64_t mean = (total + 40) / 80;
  std::vector<int64_t> gain(80);
  for (int r = 0; r < 80; ++r) {
    const int64_t half = mean >= 0 ? mean / 2 : -((-mean + 1) / 2);  // floor(mean / 2)
    gain[r] = mean == 0 ? sums[r] * 8192 : (sums[r] * 8192 + half) / mean;
  }
  std::vector<int64_t> smooth(80);
  for (int r = 0; r < 80; ++r) {
    int64_t s = 0;
    for (int k = -4; k <= 4; ++k) s += gain[std::min(std::max(r + k, 0), 79)];
    smooth[r] = (s + 4) / 9;
  }
  return smooth;
}

std::vector<int16_t> referenceProfile(const std::vector<uint16_t>& frame, const std::vector<int16_t>& bg) {
  std::vector<int64_t> rows(80, 0), cols(80, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      rows[y] += int64_t{frame[y * 80 + x]} - bg[y * 80 + x];
      cols[x] += int64_t{frame[y * 80 + x]} - bg[y * 80 + x];
    }
  const std::vector<int64_t> r = referenceLineGains(rows);
  const std::vector<int64_t> c = referenceLineGains(cols);
  std::vector<int16_t> out(kFramePixels);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const uint64_t product = static_cast<uint64_t>(r[y]) * static_cast<uint64_t>(c[x]) + 4096;
      out[y * 80 + x] = static_cast<int16_t>(static_cast<uint16_t>((product & 0xFFFFFFFFu) >> 13));
    }
  return out;
}

std::vector<int16_t> profileOf(const std::vector<uint16_t>& frame, const std::vector<int16_t>& bg) {
  std::vector<int16_t> out(kFramePixels, 0x7777);
  gainProfile(frame.data(), out.data(), bg.data());
  return out;
}

class GainProfileTest : public HeapCheckedTest {};

TEST_F(GainProfileTest, MatchesTheReferenceOnRandomAndExtremeFrames) {
  std::mt19937 random(3);
  struct Range {
    int32_t frameLo, frameHi, bgLo, bgHi;
  };
  const Range ranges[] = {
      {1500, 2000, 1900, 2000},     // a finger lowering a 12-bit frame
      {0, 4095, 0, 4095},           // anything in 12 bits, mean near 0
      {0, 65535, -32768, 32767},    // full 16-bit inputs: large line gains
      {1995, 2005, 1998, 2002},     // differences near zero: huge gains that wrap
  };
  for (const Range& range : ranges) {
    for (int trial = 0; trial < 5; ++trial) {
      std::uniform_int_distribution<int32_t> f(range.frameLo, range.frameHi), b(range.bgLo, range.bgHi);
      std::vector<uint16_t> frame(kFramePixels);
      std::vector<int16_t> bg(kFramePixels);
      for (auto& v : frame) v = static_cast<uint16_t>(f(random));
      for (auto& v : bg) v = static_cast<int16_t>(b(random));
      EXPECT_EQ(profileOf(frame, bg), referenceProfile(frame, bg)) << range.frameLo << ".." << range.frameHi;
    }
  }
}

TEST_F(GainProfileTest, WorkedCases) {
  // A frame equal to its background: all sums 0, both means 0, every gain 0.
  {
    std::vector<uint16_t> frame(kFramePixels, 1234);
    std::vector<int16_t> bg(kFramePixels, 1234);
    EXPECT_EQ(profileOf(frame, bg), std::vector<int16_t>(kFramePixels, 0)) << "frame equals background";
  }
  // A uniform difference of either sign: every line gain is 8192.
  for (int32_t delta : {-300, 1, 500}) {
    std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(2000 + delta));
    std::vector<int16_t> bg(kFramePixels, 2000);
    EXPECT_EQ(profileOf(frame, bg), std::vector<int16_t>(kFramePixels, 8192)) << "uniform " << delta;
  }
}

TEST_F(GainProfileTest, RowZeroAveragesItselfFiveTimesWithRowsOneToFour) {
  // Row r differs from the background by d[r] in every column: every column
  // sum is the same (column gains 8192), so out[y][x] = smoothRow[y].
  // Row sums 80·d, mean 80·m: rowGain = (80·d·8192 + 40·m) / (80·m).
  std::vector<uint16_t> frame(kFramePixels);
  std::vector<int16_t> bg(kFramePixels, 1000);
  int32_t d[80];
  for (int r = 0; r < 80; ++r) d[r] = r < 5 ? 100 * (r + 1) : 300;  // mean 300 over the rows
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) frame[y * 80 + x] = static_cast<uint16_t>(1000 + d[y]);
  int64_t total = 0;
  for (int r = 0; r < 80; ++r) total += 80 * d[r];
  ASSERT_EQ((total + 40) / 80, 24000);
  // rowGain of rows 0 .. 4: 2730, 5461, 8192, 10922, 13653 (truncating).
  const int64_t gain[5] = {(8000 * 8192LL + 12000) / 24000, (16000 * 8192LL + 12000) / 24000, 8192,
                           (32000 * 8192LL + 12000) / 24000, (40000 * 8192LL + 12000) / 24000};
  const int64_t row0 = (5 * gain[0] + gain[1] + gain[2] + gain[3] + gain[4] + 4) / 9;
  const std::vector<int16_t> out = profileOf(frame, bg);
  EXPECT_EQ(out[0], row0);
  EXPECT_EQ(out[79], row0);  // columns all 8192: the product keeps the row gain
  EXPECT_EQ(out[79 * 80 + 5], 8192);
}

TEST_F(GainProfileTest, ZeroMeansUseTheScaledSumsAndTheProductWraps) {
  // +3000 at (0, 0) and −3000 at (1, 1): row and column sums ±3000 with mean
  // 0, so the line gains are ±3000 × 8192 and the smoothed gains of line 0
  // are (4 × 3000 × 8192 + 4) / 9; their product leaves 32 bits and wraps.
  std::vector<uint16_t> frame(kFramePixels, 2000);
  std::vector<int16_t> bg(kFramePixels, 2000);
  frame[0] = 5000;
  bg[81] = 5000;
  const int64_t smooth0 = (4 * 3000 * 8192LL + 4) / 9;
  const uint32_t product = static_cast<uint32_t>(static_cast<uint64_t>(smooth0 * smooth0) + 4096);
  const std::vector<int16_t> out = profileOf(frame, bg);
  EXPECT_EQ(out[0], static_cast<int16_t>(static_cast<uint16_t>(product >> 13)));
  EXPECT_EQ(out, referenceProfile(frame, bg));
}

// A second, independent reading of the profile: rows and columns by one
// routine over a transposed view, every step as its definition gives it.
namespace literal {

std::vector<int64_t> smoothedLineGains(const uint16_t* frame, const int16_t* bg, bool columns) {
  int32_t sum[80] = {};
  for (int32_t line = 0; line < 80; ++line)
    for (int32_t i = 0; i < 80; ++i) {
      const int32_t at = columns ? i * 80 + line : line * 80 + i;
      sum[line] += static_cast<int32_t>(frame[at]) - bg[at];
    }
  int32_t all = 0;
  for (int32_t v : sum) all += v;
  const int32_t mean = (all + 40) / 80;
  int64_t gain[80];
  for (int32_t r = 0; r < 80; ++r) {
    gain[r] = mean == 0 ? static_cast<int64_t>(sum[r]) * 8192
                        : (static_cast<int64_t>(sum[r]) * 8192 + (mean >> 1)) / mean;
  }
  std::vector<int64_t> smooth(80);
  for (int32_t r = 0; r < 80; ++r) {
    int64_t acc = 0;
    for (int32_t k = -4; k <= 4; ++k) acc += gain[std::clamp(r + k, 0, 79)];
    smooth[static_cast<size_t>(r)] = (acc + 4) / 9;
  }
  return smooth;
}

std::vector<int16_t> profile(const uint16_t* frame, const int16_t* bg) {
  const std::vector<int64_t> row = smoothedLineGains(frame, bg, false), col = smoothedLineGains(frame, bg, true);
  std::vector<int16_t> out(6400);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      const uint32_t product = static_cast<uint32_t>(static_cast<uint64_t>(row[static_cast<size_t>(y)]) *
                                                     static_cast<uint64_t>(col[static_cast<size_t>(x)])) + 4096u;
      out[static_cast<size_t>(y * 80 + x)] = static_cast<int16_t>(static_cast<uint16_t>(product >> 13));
    }
  return out;
}

}  // namespace literal

TEST_F(GainProfileTest, MatchesAnIndependentReadingOnShadedAndNearZeroFrames) {
  std::mt19937 rng(1163);
  for (int32_t trial = 0; trial < 60; ++trial) {
    std::vector<uint16_t> frame(6400);
    std::vector<int16_t> bg(6400);
    const int32_t kind = trial % 3;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        const int32_t i = y * 80 + x;
        bg[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
        int32_t diff = 0;
        if (kind == 0) diff = 200 + 10 * y + 3 * x + static_cast<int32_t>(rng() % 50);  // shaded
        if (kind == 1) diff = static_cast<int32_t>(rng() % 21) - 10;                    // mean near 0
        if (kind == 2) diff = (x < 40 ? 1 : -1) * (500 + static_cast<int32_t>(rng() % 9));  // cancelling halves
        const int32_t f = std::clamp(bg[static_cast<size_t>(i)] + diff, 0, 65535);
        frame[static_cast<size_t>(i)] = static_cast<uint16_t>(f);
      }
    std::vector<int16_t> out(6400, 0x5A5A);
    gainProfile(frame.data(), out.data(), bg.data());
    ASSERT_EQ(out, literal::profile(frame.data(), bg.data())) << "trial " << trial;
  }
}

}  // namespace
