/*
 * Checks the list of 1-based record numbers in matchOrder through three operations: moving a
 * number to the front, removing it and appending it. Hand-written lists cover the edge cases
 * first; a long pseudo-random run then compares the global list after every step with a model kept
 * in a local vector. The operations work on globals: a move takes its number from
 * g_lastMatchRecord, which must be set before the call, while removal and appending take theirs as
 * an argument.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fp_records.h"

namespace {

using Order = std::vector<int32_t>;

// The list given must have at least FP_RECORDS entries, since the loop indexes it without a check.
void SetOrder(const Order& order) {
  for (int p = 0; p < FP_RECORDS; ++p) matchOrder[p] = order[static_cast<size_t>(p)];
}
Order GetOrder() { return Order(matchOrder, matchOrder + FP_RECORDS); }

TEST(MatchOrder, MoveRemoveAndAdd) {
  enum Op { kMove, kDelete, kAdd };
  struct Case {
    Order before;
    Op op;
    int32_t n;
    Order after;
  };
  const Case cases[] = {
      {{3, 1, 0, 0, 0}, kMove, 1, {1, 3, 0, 0, 0}},
      {{3, 1, 0, 0, 0}, kMove, 5, {5, 3, 1, 0, 0}},
      {{3, 1, 0, 0, 0}, kMove, 3, {3, 1, 0, 0, 0}},
      {{1, 2, 3, 4, 5}, kMove, 5, {5, 1, 2, 3, 4}},
      {{1, 2, 3, 4, 0}, kMove, 5, {5, 1, 2, 3, 4}},
      {{0, 0, 0, 0, 0}, kMove, 2, {2, 0, 0, 0, 0}},
      // Numbers that name no record would end or corrupt the list.
      {{3, 1, 0, 0, 0}, kMove, 0, {3, 1, 0, 0, 0}},
      {{3, 1, 0, 0, 0}, kMove, 6, {3, 1, 0, 0, 0}},
      {{1, 2, 3, 4, 5}, kDelete, 2, {1, 3, 4, 5, 0}},
      {{1, 2, 3, 4, 5}, kDelete, 5, {1, 2, 3, 4, 0}},
      {{1, 2, 3, 4, 5}, kDelete, 1, {2, 3, 4, 5, 0}},
      {{3, 1, 0, 0, 0}, kDelete, 4, {3, 1, 0, 0, 0}},
      {{3, 1, 0, 0, 0}, kAdd, 4, {3, 1, 4, 0, 0}},
      {{3, 1, 0, 0, 0}, kAdd, 1, {3, 1, 0, 0, 0}},
      {{1, 2, 3, 4, 5}, kAdd, 3, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " n " << c.n << " on " << testing::PrintToString(c.before));
    SetOrder(c.before);
    switch (c.op) {
      case kMove:
        g_lastMatchRecord = c.n;
        moveElemtToFront();
        break;
      case kDelete:
        deleteElemt(c.n);
        break;
      case kAdd:
        addElemt(c.n);
        break;
    }
    EXPECT_EQ(GetOrder(), c.after);
  }
  clearMatchOrder();
  EXPECT_EQ(GetOrder(), Order(FP_RECORDS, 0));
}

// The two list rules written out from their definitions, on a list whose
// first 0 ends it.
void ModelMove(Order& order, int32_t n) {
  size_t end = 0;
  while (end < order.size() && order[end] != 0) ++end;
  size_t p = 0;
  while (p < end && order[p] != n) ++p;
  // On an empty list p is 0 too, so end > 0 is what lets an empty list go on to the insertion
  // below.
  if (p == 0 && end > 0) return;  // already in front
  size_t last = p < end ? p : order.size() - 1;  // absent: entry 4 is dropped
  // Runs from the back so that no entry is overwritten before it is copied. Moving 3 on {1, 2, 3,
  // 4, 5} has last = 2 and gives {3, 1, 2, 4, 5}; the entries behind it stay put.
  for (size_t i = last; i > 0; --i) order[i] = order[i - 1];
  order[0] = n;
}

void ModelDelete(Order& order, int32_t n) {
  size_t end = 0;
  while (end < order.size() && order[end] != 0) ++end;
  for (size_t p = 0; p < end; ++p) {
    if (order[p] != n) continue;
    for (size_t i = p; i + 1 < order.size(); ++i) order[i] = order[i + 1];
    // The shift leaves the last entry in place, so on a full list it would appear twice without
    // this 0.
    order.back() = 0;
    return;
  }
}

TEST(MatchOrder, LongRunsOfMovesAndRemovalsFollowTheRules) {
  // Recognitions and saves move numbers to the front, deletions remove
  // them; every list reached stays one without repeats that ends at its
  // first 0.
  uint32_t state = 12345;
  auto next = [&state] {
    // The fixed seed makes a failing step repeatable. The upper bits are returned because the low
    // bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  Order model(FP_RECORDS, 0);
  clearMatchOrder();
  for (int step = 0; step < 20000; ++step) {
    int32_t n = static_cast<int32_t>(next() % FP_RECORDS) + 1;
    bool move = next() % 3 != 0;
    if (move) {
      ModelMove(model, n);
      g_lastMatchRecord = n;
      moveElemtToFront();
    } else {
      ModelDelete(model, n);
      deleteElemt(n);
    }
    ASSERT_EQ(GetOrder(), model) << "step " << step << (move ? " move " : " delete ") << n;
    std::vector<bool> seen(FP_RECORDS + 1, false);
    bool ended = false;
    for (int32_t entry : model) {
      if (entry == 0) {
        ended = true;
        continue;
      }
      // The model equals the global list here, so a number found after a 0 breaks the rule for
      // both.
      ASSERT_FALSE(ended) << "step " << step;
      ASSERT_FALSE(seen[static_cast<size_t>(entry)]) << "step " << step;
      seen[static_cast<size_t>(entry)] = true;
    }
  }
  clearMatchOrder();
}

}  // namespace
