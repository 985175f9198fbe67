// Test implementation of the trusted application's memory hooks, for the
// algorithm library's tests: counts live blocks and bytes, records the peak,
// poisons every new block with 0xA5 so reads of uninitialised memory show,
// and fails the k-th allocation on request. Freeing a pointer it did not
// hand out aborts. Not thread-safe (the library is single-threaded).
#ifndef FINGERPRINT_ALGO_TESTING_TEST_ALLOCATOR_H_
#define FINGERPRINT_ALGO_TESTING_TEST_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace test_allocator {

inline constexpr uint8_t kPoison = 0xA5;

struct Stats {
  int64_t liveBlocks;
  int64_t liveBytes;
  int64_t peakBytes;    // highest liveBytes since the last reset
  int64_t allocations;  // successful and failed calls since the last reset
};

// Clears the counters and any pending failure; live blocks stay tracked.
void reset();

Stats stats();

// Makes the k-th allocation from now (k ≥ 1) return null; later ones
// succeed again. 0 cancels.
void failAllocation(int64_t k);

// Makes every allocation from the k-th one on return null, until reset or
// failAllocation.
void failFromAllocation(int64_t k);

}  // namespace test_allocator

#endif  // FINGERPRINT_ALGO_TESTING_TEST_ALLOCATOR_H_
