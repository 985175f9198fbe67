#include "nlp/moriq/components/lang_id/mobile/script/approx-script.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/lang_id/mobile/script/approx-script-data.h"
#include "nlp/moriq/components/lang_id/mobile/tests/lang_id_test_support.h"

namespace nlp_moriq {
namespace mobile {
namespace {

using approx_script_internal::kMaxScript;
using approx_script_internal::kNumRanges;
using approx_script_internal::kRanges;
using approx_script_internal::ScriptRange;
using ::testing::ElementsAreArray;

TEST(ApproxScriptDetectorTest, RangeBoundariesAndTheirNeighbours) {
  struct Case {
    uint32_t first;
    uint32_t last;
    int script;
    int before;  // script of first - 1
    int after;   // script of last + 1
  };
  const Case cases[] = {
      {0x0041, 0x005A, 25, 103, 103},     // A-Z; '@' and '[' are Common
      {0x00AA, 0x00AA, 25, 103, 103},     // feminine ordinal between symbols
      {0x00F8, 0x02B8, 25, 103, 103},     // ø to modifier small y; '÷' is Common
      {0x02EA, 0x02EB, 5, 103, 103},      // Bopomofo tone marks among Common modifiers
      {0x0370, 0x0373, 14, 103, 103},     // after Inherited combining marks
      {0x0400, 0x0484, 8, 14, 103},       // Greek before, Inherited after
      {0x0600, 0x0604, 2, 103, 103},      // U+0605 is Common
      {0x0E01, 0x0E3A, 38, 103, 103},     // U+0E3B..U+0E3E unassigned, then the baht sign
      {0x1100, 0x11FF, 18, 12, 11},       // Georgian before, Ethiopic after
      {0x3041, 0x3096, 20, 103, 103},     // unassigned on both sides
      {0x30A1, 0x30FA, 22, 103, 103},     // Common U+30A0 and U+30FB
      {0x4E00, 0x9FEF, 17, 103, 103},     // Yijing symbols before, unassigned after
      {0xAC00, 0xD7A3, 18, 103, 103},     // unassigned on both sides
      {0xFF21, 0xFF3A, 25, 103, 103},     // fullwidth A-Z
      {0x1F200, 0x1F200, 20, 103, 103},   // square hiragana hoka among symbols
      {0x10D00, 0x10D27, 182, 76, 103},   // Old Hungarian numbers before
      {0x10D30, 0x10D39, 182, 103, 103},  // eight unassigned code points before
      {0x10F00, 0x10F27, 184, 103, 103},  // Old Sogdian, the largest script
      {0x2B740, 0x2CEA1, 17, 103, 103},   // extensions D and E in one row
      {0x2F800, 0x2FA1D, 17, 103, 103},   // compatibility ideographs supplement
  };
  const ApproxScriptDetector detector;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.first);
    EXPECT_EQ(ScriptOfCodePoint(detector, c.first - 1), c.before);
    EXPECT_EQ(ScriptOfCodePoint(detector, c.first), c.script);
    EXPECT_EQ(ScriptOfCodePoint(detector, c.first + (c.last - c.first) / 2), c.script);
    EXPECT_EQ(ScriptOfCodePoint(detector, c.last), c.script);
    EXPECT_EQ(ScriptOfCodePoint(detector, c.last + 1), c.after);
  }
}

TEST(ApproxScriptDetectorTest, LettersOfManyScripts) {
  struct Case {
    uint32_t c;
    int script;
  };
  const Case cases[] = {
      {0x0531, 3},    {0x05D0, 19},   {0x0627, 2},    {0x0710, 34},   {0x0780, 37},
      {0x07CA, 87},   {0x0800, 126},  {0x0840, 84},   {0x0915, 10},   {0x0995, 4},
      {0x0A15, 16},   {0x0A95, 15},   {0x0B15, 31},   {0x0B95, 35},   {0x0C15, 36},
      {0x0C95, 21},   {0x0D15, 26},   {0x0D85, 33},   {0x0E81, 24},   {0x0F40, 39},
      {0x1000, 28},   {0x10D0, 12},   {0x1200, 11},   {0x13A0, 6},    {0x1401, 40},
      {0x1681, 29},   {0x16A0, 32},   {0x1780, 23},   {0x1820, 27},   {0x1B05, 62},
      {0x1C5A, 109},  {0x1C80, 8},    {0x1E00, 25},   {0x1F00, 14},   {0x2126, 14},
      {0x212A, 25},   {0x2160, 25},   {0x2C80, 7},    {0x2D30, 60},   {0x2E80, 17},
      {0x3005, 17},   {0x3105, 5},    {0x3400, 17},   {0xA000, 41},   {0xA500, 99},
      {0xA840, 90},   {0xA984, 78},   {0xAB65, 14},   {0xABC0, 115},  {0xF900, 17},
      {0xFB00, 25},   {0x10330, 13},  {0x10400, 9},   {0x104B0, 171}, {0x10F30, 183},
      {0x11400, 170}, {0x11800, 178}, {0x11A00, 177}, {0x11A50, 176}, {0x11D00, 175},
      {0x11D60, 179}, {0x11EE0, 180}, {0x12000, 101}, {0x16E40, 181}, {0x17000, 154},
      {0x1B170, 150}, {0x1E800, 140}, {0x1E900, 167}, {0x20000, 17},
  };
  const ApproxScriptDetector detector;
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptOfCodePoint(detector, c.c), c.script) << std::hex << "U+" << c.c;
  }
}

TEST(ApproxScriptDetectorTest, CharactersWithoutSpecificScriptAreUnknown) {
  const uint32_t cases[] = {
      0x0000, 0x0020, 0x0030, 0x0039, 0x0040, 0x00D7, 0x0301, 0x0374,  0x0640,   0x2026,   0x20AC,
      0x3000, 0x3001, 0x30FC, 0xD800, 0xE000, 0xFEFF, 0xFFFD, 0x1F600, 0x10FFFF, 0x110000, 0x1FFFFF,
  };
  const ApproxScriptDetector detector;
  for (const uint32_t c : cases) {
    EXPECT_EQ(ScriptOfCodePoint(detector, c), kUnknownScript) << std::hex << "U+" << c;
  }
}

TEST(ApproxScriptDetectorTest, SmallUnassignedGapsInsideAScriptCountAsThatScript) {
  struct Case {
    uint32_t c;
    int script;
  };
  const Case cases[] = {
      {0x0378, 14},    // two unassigned code points between Greek letters
      {0x0380, 14},    // four, before the Greek tonos
      {0x061D, 2},     // one, between Arabic characters
      {0x2B81E, 17},   // two, between extensions D and E
      {0x10D28, 103},  // eight, inside Hanifi Rohingya: not joined
      {0x2B735, 103},  // eleven, between extensions C and D: not joined
  };
  const ApproxScriptDetector detector;
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptOfCodePoint(detector, c.c), c.script) << std::hex << "U+" << c.c;
  }
}

TEST(ApproxScriptDetectorTest, BytesAreDecodedWithoutValidation) {
  struct Case {
    const char* label;
    const char* bytes;
    int num_bytes;
    int script;
  };
  const Case cases[] = {
      {"one byte", "A", 1, 25},
      {"two bytes", "\xD0\x96", 2, 8},
      {"three bytes", "\xE4\xB8\x80", 3, 17},
      {"four bytes", "\xF0\xA0\x80\x80", 4, 17},
      {"overlong two-byte A", "\xC1\x81", 2, 25},
      {"overlong three-byte A", "\xE0\x81\x81", 3, 25},
      {"bad continuation byte keeps its low six bits", "\xD0\x16", 2, 8},
      {"continuation byte 0x7A gives U+003A, not 'z'", "\xC0\x7A", 2, 103},
      {"continuation byte 0xFA gives U+003A, not 'z'", "\xE0\x80\xFA", 3, 103},
      {"lead byte 0xF0 as two-byte lead keeps its low five bits", "\xF0\x81", 2, 8},
      {"lead byte 0xF1 as three-byte lead keeps its low four bits", "\xF1\x80\x80", 3, 28},
      {"lead byte 0xF8 as four-byte lead keeps its low three bits", "\xF8\x81\x80\x80", 4, 28},
      {"stray continuation byte as U+0080", "\x80", 1, 103},
      {"lead byte 0xFF", "\xFF\xBF\xBF\xBF", 4, 103},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4, 103},
      {"length 5 reads as code point 0", "ABCDE", 5, 103},
      {"length 0 reads as code point 0", "A", 0, 103},
      {"negative length", "A", -1, 103},
  };
  const ApproxScriptDetector detector;
  for (const Case& c : cases) {
    EXPECT_EQ(detector.ScriptOf(c.bytes, c.num_bytes), c.script) << c.label;
  }
  // Lengths outside 1 to 4 read nothing.
  EXPECT_EQ(detector.ScriptOf(nullptr, 0), kUnknownScript);
  EXPECT_EQ(detector.ScriptOf(nullptr, 5), kUnknownScript);
}

TEST(ApproxScriptDetectorTest, EveryCodePointMatchesALinearWalkOfTheTable) {
  // The binary search against the plain reading of the table: the row that
  // contains c, or none.
  const ApproxScriptDetector detector;
  int row = 0;
  int mismatches = 0;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    while (row < kNumRanges && c > kRanges[row].first + kRanges[row].length) ++row;
    const int expected =
        row < kNumRanges && c >= kRanges[row].first ? kRanges[row].script : kUnknownScript;
    if (ScriptOfCodePoint(detector, c) != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "U+" << c << ": " << std::dec << ScriptOfCodePoint(detector, c)
                    << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ApproxScriptDetectorTest, TableIsSortedDisjointAndWithinTheScriptNumbers) {
  int largest = 0;
  for (int i = 0; i < kNumRanges; ++i) {
    const ScriptRange& range = kRanges[i];
    SCOPED_TRACE(testing::Message() << "row " << i);
    if (i > 0) {
      EXPECT_GT(range.first, kRanges[i - 1].first + kRanges[i - 1].length);
    }
    EXPECT_LE(range.first + range.length, 0x10FFFFu);
    // Common, Inherited and Unknown are never a row's script.
    EXPECT_NE(range.script, 0);
    EXPECT_NE(range.script, 1);
    EXPECT_NE(range.script, kUnknownScript);
    if (range.script > largest) largest = range.script;
  }
  EXPECT_EQ(largest, kMaxScript);
  EXPECT_EQ(ApproxScriptDetector().MaxScript(), 184);
}

TEST(ApproxScriptDetectorTest, TableMatchesItsFingerprint) {
  // FNV-1a over each row's first code point (4 bytes, little-endian),
  // length (2 bytes) and script (1 byte), taken when the table was built:
  // the script numbers index trained embedding rows, so no row may change.
  uint32_t hash = 0x811C9DC5;
  const auto feed = [&hash](uint32_t value, int num_bytes) {
    for (int i = 0; i < num_bytes; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 0x01000193;
    }
  };
  for (const ScriptRange& range : kRanges) {
    feed(range.first, 4);
    feed(range.length, 2);
    feed(range.script, 1);
  }
  EXPECT_EQ(hash, 0x56E04DB8u);
}

class ApproxScriptRegistrationTest : public base_logging::LogOutputTest {};

TEST_F(ApproxScriptRegistrationTest, RegisteredUnderItsNameInTheScriptDetectorRegistry) {
  EXPECT_STREQ(ScriptDetector::registry()->name(), "script detector");
  const std::unique_ptr<ScriptDetector> detector(
      ScriptDetector::Create("approx-unicode-script-detector"));
  ASSERT_NE(dynamic_cast<ApproxScriptDetector*>(detector.get()), nullptr);
  EXPECT_EQ(detector->MaxScript(), 184);
}

TEST_F(ApproxScriptRegistrationTest, SecondRegistrationIsRefusedAndLogged) {
  StartStderrCapture();
  EXPECT_FALSE(RegisterApproxScriptDetector());
  StopStderrCapture();
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray(RefusedRegistrationLog("approx-unicode-script-detector",
                                                      "approx-script.h:60")));
  const std::unique_ptr<ScriptDetector> detector(
      ScriptDetector::Create("approx-unicode-script-detector"));
  EXPECT_NE(dynamic_cast<ApproxScriptDetector*>(detector.get()), nullptr);
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_moriq
