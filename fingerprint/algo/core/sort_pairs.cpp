// Quicksorts with the middle element as pivot: recursion into the left part,
// a loop over the right part.
#include "core/fixed_point.h"

namespace {

// Breaking ties by value gives equal keys a fixed order, which this unstable quicksort would not
// do by itself.
bool pairBefore(const pair& a, const pair& b) {
  return a.key < b.key || (a.key == b.key && a.value < b.value);
}

bool wordBefore(const uint32_t& a, const uint32_t& b) { return a < b; }

template <typename Item>
void quickSortRange(Item* items, int32_t lo, int32_t hi, bool (*before)(const Item&, const Item&)) {
  while (lo < hi) {
    // The pivot is a copy because the swaps below may move the element it came from.
    const Item pivot = items[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    while (i <= j) {
      while (before(items[i], pivot)) ++i;
      while (before(pivot, items[j])) --j;
      if (i <= j) {
        const Item swapped = items[i];
        items[i] = items[j];
        items[j] = swapped;
        ++i;
        --j;
      }
    }
    if (lo < j) quickSortRange(items, lo, j, before);
    // Here j < i. When one element lies between them it equals the pivot and is already in its
    // final place, so neither part needs it.
    lo = i;
  }
}

}  // namespace

void quickSortPairs(pair* pairs, int32_t lo, int32_t hi) { quickSortRange(pairs, lo, hi, pairBefore); }

void sortPairs(pair* pairs, int32_t n) {
  if (n > 1) quickSortPairs(pairs, 0, n - 1);
}

void quickSortWords(uint32_t* words, int32_t n) {
  if (n > 1) quickSortRange(words, 0, n - 1, wordBefore);
}
