/*
 * Pins the exact results of the string hash, so that a change to its constants, chunk size or byte
 * order shows up. Whole hashes are compared with fixed numbers, chunk boundaries with a hash put
 * together by hand from the chunk and mix steps, and the chunk step with written-out arithmetic.
 */
#include "base/seeded_string_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

constexpr uint32_t kSeed = StringHasher::kSeed;

TEST(SeededStringHashTest, KnownValues) {
  struct Case {
    std::string text;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 314159265u},
      {"a", 2382915233u},
      {"abc", 90589726u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeededStringHash(c.text.data(), c.text.size(), kSeed), c.hash) << c.text;
    EXPECT_EQ(StringHasher()(c.text), c.hash) << c.text;
  }
}

// Without bytes the seed comes back unmixed, and a null pointer is accepted with length 0.
TEST(SeededStringHashTest, EmptyStringHashesToItsSeed) {
  EXPECT_EQ(SeededStringHash(nullptr, 0, 7u), 7u);
  EXPECT_EQ(SeededStringHash("", 0, 0xdeadbeefu), 0xdeadbeefu);
}

// Hashes by hand from the chunk and mix steps, to pin where chunks end.
uint32_t HashOfChunks(const std::string& s, size_t first_chunk, uint32_t seed) {
  uint32_t b = 0x12f905ff;
  uint32_t c = seed;
  uint32_t a = SeededStringHashChunk(s.data(), first_chunk, c);
  JenkinsMix(a, b, c);
  // A single full chunk gets no second round: 12 bytes mix once, 13 mix again over the last byte.
  // Two rounds are the most done here, so the text may not exceed 24 bytes.
  if (first_chunk < s.size()) {
    a = SeededStringHashChunk(s.data() + first_chunk, s.size() - first_chunk, c);
    JenkinsMix(a, b, c);
  }
  return c;
}

TEST(SeededStringHashTest, TwelveBytesAreOneChunkThirteenAreTwo) {
  const std::string twelve = "abcdefghijkl";
  const std::string thirteen = "abcdefghijklm";
  const std::string twenty_four = "abcdefghijklmnopqrstuvwx";
  EXPECT_EQ(StringHasher()(twelve), HashOfChunks(twelve, 12, kSeed));
  EXPECT_EQ(StringHasher()(thirteen), HashOfChunks(thirteen, 12, kSeed));
  EXPECT_EQ(StringHasher()(twenty_four), HashOfChunks(twenty_four, 12, kSeed));
}

TEST(SeededStringHashTest, ChunkPairsBytesLittleEndianAndPadsOddByte) {
  const uint32_t h = 12345;
  // "ab" is one pair 0x6261 against multipliers M[0] and M[8].
  EXPECT_EQ(SeededStringHashChunk("ab", 2, h), (0x10001u * h) ^ (0x10033u * 0x6261u));
  // The missing high byte counts as zero, giving 0x0061.
  EXPECT_EQ(SeededStringHashChunk("a", 1, h), (0x10001u * h) ^ (0x10033u * 0x61u));
  // Second pair uses M[1] and M[9].
  const uint32_t first = (0x10001u * h) ^ (0x10033u * 0x6261u);
  EXPECT_EQ(SeededStringHashChunk("abc", 3, h), (0x10003u * first) ^ (0x1003fu * 0x63u));
}

TEST(SeededStringHashTest, HighBytesCountAsUnsigned) {
  const uint32_t h = 1;
  // Read as a signed char this byte would widen to 0xffffffff instead of 255.
  EXPECT_EQ(SeededStringHashChunk("\xff", 1, h), (0x10001u * h) ^ (0x10033u * 255u));
  EXPECT_EQ(SeededStringHashChunk("\xff\xff", 2, h), (0x10001u * h) ^ (0x10033u * 0xffffu));
}

}  // namespace
}  // namespace base
