// Seeded pseudo-random numbers that are the same on every platform.
//
// SplitMix64 derives independent seeds; Xoshiro256** draws the numbers. The
// distributions are built from integer operations and basic floating-point
// arithmetic only, so that no standard-library distribution (whose output
// differs between implementations) enters a generated print.
#ifndef SIM_FINGER_SRC_RANDOM_H_
#define SIM_FINGER_SRC_RANDOM_H_

#include <cstdint>

namespace sim::finger {

// One SplitMix64 step: a well-mixed 64-bit function of `x`.
constexpr std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A seed derived from `seed` and a tag, distinct for distinct tags.
constexpr std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t tag) {
  return mix64(mix64(seed) ^ mix64(tag + 0x632be59bd9b4e019ULL));
}

class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (auto& word : state_) {
      seed = mix64(seed);
      word = seed;
    }
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double uniform(double low, double high) { return low + (high - low) * uniform(); }
  // Uniform integer in [0, n), n > 0.
  int below(int n) { return static_cast<int>(uniform() * n); }
  // Approximately standard normal: the Irwin–Hall sum of four uniforms,
  // rescaled to unit variance (tails end at ±3.46).
  double gaussian() {
    const double sum = uniform() + uniform() + uniform() + uniform();
    return (sum - 2.0) * 1.7320508075688772;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_RANDOM_H_
