/*
 * Hashes a byte string in chunks of up to 12 bytes: each chunk is folded into one word, which is
 * then mixed with two words that carry over to the next chunk. The last mixed c is the result.
 */
#include "base/seeded_string_hash.h"

namespace base {
namespace {

// The 16 smallest primes above 65,536.
constexpr uint32_t kMultipliers[16] = {
    0x10001, 0x10003, 0x10007, 0x1000f, 0x10015, 0x1001b, 0x1002b, 0x1002d,
    0x10033, 0x1003f, 0x10049, 0x10051, 0x1005d, 0x10061, 0x1006f, 0x10073,
};

constexpr size_t kChunkSize = 12;
constexpr uint32_t kInitialB = 0x12f905ff;

}  // namespace

void JenkinsMix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= c >> 13;
  b -= c; b -= a; b ^= a << 8;
  c -= a; c -= b; c ^= b >> 13;
  a -= b; a -= c; a ^= c >> 12;
  b -= c; b -= a; b ^= a << 16;
  c -= a; c -= b; c ^= b >> 5;
  a -= b; a -= c; a ^= c >> 3;
  b -= c; b -= a; b ^= a << 10;
  c -= a; c -= b; c ^= b >> 15;
}

uint32_t SeededStringHashChunk(const char* data, size_t n, uint32_t h) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  // The indices start 8 apart. 12 bytes make 6 pairs, so i runs from 0 to 5 and j from 8 to 13,
  // and no multiplier serves twice in a chunk.
  size_t j = 8;
  for (size_t k = 0; k < n; k += 2) {
    const uint32_t high = k + 1 < n ? bytes[k + 1] : 0;
    // The first byte is the low one: "ab" gives 97 + 256 * 98 = 25185.
    const uint32_t pair = bytes[k] + 256 * high;
    h = (kMultipliers[i] * h) ^ (kMultipliers[j] * pair);
    i = (i + 1) % 16;
    j = (j + 1) % 16;
  }
  return h;
}

uint32_t SeededStringHash(const char* data, size_t length, uint32_t seed) {
  uint32_t c = seed;
  uint32_t b = kInitialB;
  // Strictly greater, so that the step after the loop gets 1 to 12 bytes of any non-empty input:
  // 24 bytes split into 12 and 12, 25 into 12, 12 and 1.
  while (length > kChunkSize) {
    uint32_t a = SeededStringHashChunk(data, kChunkSize, c);
    JenkinsMix(a, b, c);
    data += kChunkSize;
    length -= kChunkSize;
  }
  if (length == 0) return c;
  uint32_t a = SeededStringHashChunk(data, length, c);
  JenkinsMix(a, b, c);
  return c;
}

}  // namespace base
