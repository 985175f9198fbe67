/*
 * Mixes the input into the hash four bytes at a time, then the one to three bytes left over, then
 * scrambles the result.
 */
#include "nlp/moriq/components/common/mobile/murmur-hash2.h"

namespace nlp_moriq {
namespace mobile {

uint32_t MurmurHash2(const char* data, size_t length, uint32_t seed) {
  constexpr uint32_t m = 0x5bd1e995;
  constexpr int r = 24;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  while (length >= 4) {
    // The top byte is widened first, because shifting it as an int could reach the sign bit.
    uint32_t k = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
    bytes += 4;
    length -= 4;
  }
  // Seven bytes make one block and leave three, which enter through case 3 and fall through to the
  // shared multiplication.
  switch (length) {
    case 3:
      h ^= static_cast<uint32_t>(bytes[2]) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(bytes[1]) << 8;
      [[fallthrough]];
    case 1:
      h ^= bytes[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

}  // namespace mobile
}  // namespace nlp_moriq
