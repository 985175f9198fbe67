// Seeded 32-bit hash of byte strings, for hash tables.
//
// Not a cryptographic hash; no value of it is stored or exchanged, so it may
// be used only where a process-local hash is wanted. The empty string hashes
// to its seed. Bytes count as unsigned values.
#ifndef BASE_SEEDED_STRING_HASH_H_
#define BASE_SEEDED_STRING_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// Mixes the three words in place (Bob Jenkins' 96-bit mix).
void JenkinsMix(uint32_t& a, uint32_t& b, uint32_t& c);

// Folds n bytes (1 <= n <= 12) of data into h, two bytes at a time, and
// returns the result. An odd last byte is paired with 0. Reads nothing
// beyond data[n - 1].
uint32_t SeededStringHashChunk(const char* data, size_t n, uint32_t h);

// Returns the hash of the length bytes at data under seed. data may be null
// when length is 0.
uint32_t SeededStringHash(const char* data, size_t length, uint32_t seed);

// Hash functor of std::string keys: SeededStringHash under seed 314159265.
struct StringHasher {
  static constexpr uint32_t kSeed = 314159265;

  size_t operator()(const std::string& s) const {
    return SeededStringHash(s.data(), s.size(), kSeed);
  }
};

}  // namespace base

#endif  // BASE_SEEDED_STRING_HASH_H_
