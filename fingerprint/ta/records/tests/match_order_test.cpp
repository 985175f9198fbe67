#include <gtest/gtest.h>

#include <vector>

#include "fp_records.h"

namespace {

using Order = std::vector<int32_t>;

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

}  // namespace
