/*
 * Checks which script number the tiny detector gives a character, and that the detector can be
 * created by name. Two tests call a detector directly, one with code points at the edges of the
 * script blocks, the other with raw bytes and lengths, malformed ones included. The registration
 * tests go through ScriptDetector::Create and the recorded Android log instead, and depend on the
 * name having been registered before they run.
 */
#include "nlp/moriq/components/lang_id/mobile/script/tiny-script-detector.h"

#include <android/log_capture.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/tests/log_test_support.h"
#include "nlp/moriq/components/lang_id/mobile/tests/lang_id_test_support.h"

namespace nlp_moriq {
namespace mobile {
namespace lang_id {
namespace {

using ::testing::ElementsAreArray;

// Neighbouring cases sit on both sides of a boundary, so a limit that is off by one fails: 0x036F
// must give 2 and 0x0370 must give 5.
TEST(TinyScriptDetectorTest, ClassBoundaries) {
  struct Case {
    uint32_t c;
    int script;
  };
  const Case cases[] = {
      {0x0000, 1},  {0x007F, 1},                  // one byte
      {0x0080, 2},  {0x036F, 2},                  // two bytes before Greek
      {0x0370, 5},  {0x03FF, 5},                  // Greek and Coptic
      {0x0400, 6},  {0x04FF, 6},                  // Cyrillic
      {0x0500, 2},  {0x058F, 2},                  // Cyrillic supplement, Armenian
      {0x0590, 7},  {0x05FF, 7},                  // Hebrew
      {0x0600, 8},  {0x06FF, 8},                  // Arabic
      {0x0700, 2},  {0x07FF, 2},                  // last two-byte block
      {0x0800, 3},  {0x10FF, 3},                  // first three-byte characters
      {0x1100, 9},  {0x11FF, 9},                  // Hangul Jamo
      {0x1200, 3},  {0x3040, 3},                  // between the blocks
      {0x3041, 10}, {0x309F, 10},                 // Hiragana
      {0x30A0, 11}, {0x30FF, 11},                 // Katakana
      {0x3100, 3},  {0xAC00, 3},  {0xFFFF, 3},    // other three-byte characters
      {0x10000, 4}, {0x1F600, 4}, {0x10FFFF, 4},  // four bytes
  };
  const TinyScriptDetector detector;
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptOfCodePoint(detector, c.c), c.script) << std::hex << "U+" << c.c;
  }
}

TEST(TinyScriptDetectorTest, BytesAreClassifiedWithoutValidation) {
  struct Case {
    const char* label;
    const char* bytes;
    int num_bytes;
    int script;
  };
  // The length passed in, not the decoded value, selects the class first: C1 81 carries the bits
  // of 0x41 but counts as a two-byte character, script 2. D0 16 gives (0x10 << 6) | 0x16 = 0x416,
  // which is Cyrillic. E1 04 is passed with length 3, so its third byte is the literal's
  // terminating NUL: (1 << 12) | (4 << 6) | 0 = 0x1100, the first Hangul Jamo.
  const Case cases[] = {
      {"n with tilde", "\xC3\xB1", 2, 2},
      {"emoji", "\xF0\x9F\x98\x80", 4, 4},
      {"stray continuation byte", "\x80", 1, 1},
      {"overlong two-byte A", "\xC1\x81", 2, 2},
      {"bad continuation byte keeps its low six bits", "\xD0\x16", 2, 6},
      {"overlong three-byte A", "\xE0\x81\x81", 3, 3},
      {"continuation bytes without their marker bits", "\xE1\x04", 3, 9},
      {"any four bytes", "\xFF\xFF\xFF\xFF", 4, 4},
      {"length 0", "A", 0, 0},
      {"length 5", "ABCDE", 5, 0},
      {"negative length", "A", -1, 0},
  };
  const TinyScriptDetector detector;
  for (const Case& c : cases) {
    EXPECT_EQ(detector.ScriptOf(c.bytes, c.num_bytes), c.script) << c.label;
  }
  // One- and four-byte characters and lengths outside 1 to 4 are told by
  // their length alone: no byte is read.
  EXPECT_EQ(detector.ScriptOf(nullptr, 1), 1);
  EXPECT_EQ(detector.ScriptOf(nullptr, 4), 4);
  EXPECT_EQ(detector.ScriptOf(nullptr, 0), 0);
  // Matches the highest number in the boundary cases, Katakana's 11; 0 is left for lengths outside
  // 1 to 4.
  EXPECT_EQ(detector.MaxScript(), 11);
}

class TinyScriptRegistrationTest : public base_logging::LogOutputTest {};

TEST_F(TinyScriptRegistrationTest, RegisteredUnderItsNameInTheScriptDetectorRegistry) {
  const std::unique_ptr<ScriptDetector> detector(ScriptDetector::Create("tiny-script-detector"));
  // Fatal on failure because the next line dereferences the detector.
  ASSERT_NE(dynamic_cast<TinyScriptDetector*>(detector.get()), nullptr);
  EXPECT_EQ(detector->MaxScript(), 11);
}

TEST_F(TinyScriptRegistrationTest, SecondRegistrationIsRefusedAndLogged) {
  StartStderrCapture();
  // Must return false because the name is already taken, the same registration the previous test
  // relies on.
  EXPECT_FALSE(RegisterTinyScriptDetector());
  StopStderrCapture();
  // The check reads the recorded log entries, not the captured stderr. The expected text holds a
  // line number of tiny-script-detector.h, so an edit that shifts that line must update it here.
  EXPECT_THAT(android_log::Captured(),
              ElementsAreArray(RefusedRegistrationLog("tiny-script-detector",
                                                      "tiny-script-detector.h:158")));
  // A refused registration must leave the first one usable.
  const std::unique_ptr<ScriptDetector> detector(ScriptDetector::Create("tiny-script-detector"));
  EXPECT_NE(dynamic_cast<TinyScriptDetector*>(detector.get()), nullptr);
}

}  // namespace
}  // namespace lang_id
}  // namespace mobile
}  // namespace nlp_moriq
