/*
 * Serves the fp_ hooks from the C heap and keeps each live block's size by address in one shared
 * state. fp_malloc numbers its calls, and the requested failures are matched against that number.
 * fp_free looks up the address to learn how many bytes to take off the counters.
 */
#include "testing/test_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "fp_hooks.h"

namespace {

struct State {
  std::unordered_map<void*, size_t> blocks;
  test_allocator::Stats stats{};
  int64_t failAt = 0;      // allocation number that fails, 0 for none
  bool failOnward = false;  // failAt and every later one fail
};

// Never deleted, so the bookkeeping still exists when static destructors free blocks at exit.
State& state() {
  static State* instance = new State;
  return *instance;
}

}  // namespace

namespace test_allocator {

// The call count restarts at 0, so a pending failAt, which is an absolute call number, has to go
// with it.
void reset() {
  State& s = state();
  s.stats = Stats{static_cast<int64_t>(s.blocks.size()), 0, 0, 0};
  int64_t bytes = 0;
  for (const auto& block : s.blocks) bytes += static_cast<int64_t>(block.second);
  s.stats.liveBytes = bytes;
  s.stats.peakBytes = bytes;
  s.failAt = 0;
  s.failOnward = false;
}

Stats stats() { return state().stats; }

void failAllocation(int64_t k) {
  // After 10 calls, k = 3 stores 13, so the third call from now fails.
  state().failAt = k == 0 ? 0 : state().stats.allocations + k;
  state().failOnward = false;
}

void failFromAllocation(int64_t k) {
  failAllocation(k);
  state().failOnward = k != 0;
}

}  // namespace test_allocator

extern "C" void* fp_malloc(size_t size) {
  State& s = state();
  const int64_t number = ++s.stats.allocations;
  if (s.failAt != 0 && (number == s.failAt || (s.failOnward && number > s.failAt))) return nullptr;
  // One byte at least, so every successful call has a distinct address.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  // Fills the requested size, so a zero-byte request poisons nothing although one byte was
  // allocated.
  std::memset(block, test_allocator::kPoison, size);
  s.blocks[block] = size;
  ++s.stats.liveBlocks;
  s.stats.liveBytes += static_cast<int64_t>(size);
  if (s.stats.liveBytes > s.stats.peakBytes) s.stats.peakBytes = s.stats.liveBytes;
  return block;
}

extern "C" void fp_free(void* pointer) {
  if (pointer == nullptr) return;
  State& s = state();
  const auto found = s.blocks.find(pointer);
  if (found == s.blocks.end()) {
    std::fprintf(stderr, "test allocator: free of %p, which is not a live block\n", pointer);
    std::abort();
  }
  --s.stats.liveBlocks;
  s.stats.liveBytes -= static_cast<int64_t>(found->second);
  s.blocks.erase(found);
  std::free(pointer);
}

extern "C" void* fp_memcpy(void* destination, const void* source, size_t count) {
  return std::memcpy(destination, source, count);
}

extern "C" void* fp_memset(void* destination, int value, size_t count) {
  return std::memset(destination, value, count);
}
