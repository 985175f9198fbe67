// The 32-bit MurmurHash2 (multiplier 0x5bd1e995, shift 24).
#ifndef NLP_MORIQ_COMPONENTS_COMMON_MOBILE_MURMUR_HASH2_H_
#define NLP_MORIQ_COMPONENTS_COMMON_MOBILE_MURMUR_HASH2_H_

#include <cstddef>
#include <cstdint>

namespace nlp_moriq {
namespace mobile {

// Returns the hash of the length bytes at data under seed; blocks are read
// as little-endian words on every platform, tail bytes as unsigned values.
uint32_t MurmurHash2(const char* data, size_t length, uint32_t seed);

}  // namespace mobile
}  // namespace nlp_moriq

#endif  // NLP_MORIQ_COMPONENTS_COMMON_MOBILE_MURMUR_HASH2_H_
