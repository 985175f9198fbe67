// Stateless 64-bit mixing (splitmix64 finaliser): the seeded randomness of
// the simulator, identical on every platform.
#ifndef SIM_SENSOR_MIX_HASH_H_
#define SIM_SENSOR_MIX_HASH_H_

#include <cstdint>

namespace sim::sensor {

inline uint64_t mix_hash(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// A value in [-spread, spread] drawn from (seed, index).
inline int32_t mix_spread(uint64_t seed, uint64_t index, int32_t spread) {
  const uint64_t span = static_cast<uint64_t>(2 * spread + 1);
  return static_cast<int32_t>(mix_hash(seed * 0x100000001B3ull + index) % span) - spread;
}

}  // namespace sim::sensor

#endif  // SIM_SENSOR_MIX_HASH_H_
