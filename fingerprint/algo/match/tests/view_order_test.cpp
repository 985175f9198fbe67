/*
 * Checks updateViewOrder on templates from enrol_test::blankTemplate, first with hand-written
 * cases, then with 500 random rounds. Both tests set matchCount on the views, write a starting
 * viewOrder, re-sort it in place and compare the first n entries. The expected order comes from
 * the table in one test and from std::stable_sort in the other, so the handling of ties is checked
 * in two independent ways.
 */
#include "match/view_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "enrol/tests/template_builder.h"
#include "features/ftr_record.h"
#include "testing/heap_checked_test.h"

namespace {

class ViewOrder : public HeapCheckedTest {};

TEST_F(ViewOrder, DescendingMatchCountWithTiesInPreviousOrder) {
  struct Case {
    const char* name;
    std::vector<int32_t> counts;  // by view index
    std::vector<int32_t> before;
    std::vector<int32_t> after;
  } cases[] = {
      {"one view", {5}, {0}, {0}},
      {"already sorted", {3, 2, 1}, {0, 1, 2}, {0, 1, 2}},
      {"reversed", {1, 2, 3}, {0, 1, 2}, {2, 1, 0}},
      // A swapping selection sort would give 3, 1, 0, 2 here.
      {"ties keep their order", {1, 1, 1, 2}, {0, 1, 2, 3}, {3, 0, 1, 2}},
      {"ties in a stored order", {0, 4, 0, 4, 0}, {4, 3, 2, 1, 0}, {3, 1, 4, 2, 0}},
      {"entries naming no view sink", {2, 5}, {-1, 1, 7, 0}, {1, 0, -1, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int32_t>(c.before.size());
    TemplateRecord* rec = enrol_test::blankTemplate(n);
    // A case may give fewer counts than entries: the last one has two counts for four views, and
    // its order names neither view 2 nor view 3.
    for (size_t v = 0; v < c.counts.size(); ++v) rec->views[v]->matchCount = c.counts[v];
    for (int32_t i = 0; i < n; ++i) rec->info.viewOrder[i] = c.before[static_cast<size_t>(i)];
    updateViewOrder(rec);
    EXPECT_EQ(std::vector<int32_t>(rec->info.viewOrder, rec->info.viewOrder + n), c.after);
    // The entry just past the last view must come through unchanged; this catches a shift that
    // runs beyond n.
    EXPECT_EQ(rec->info.viewOrder[n], kNoView);
    freeTemplate(&rec);
  }
}

// Against a stable sort by descending count, entries naming no view last,
// over random orders with many ties.
TEST_F(ViewOrder, MatchesAStableSortByDescendingCount) {
  std::mt19937 rng(2207);
  for (int32_t round = 0; round < 500; ++round) {
    const auto n = static_cast<int32_t>(1 + rng() % kMaxTemplateViews);
    TemplateRecord* rec = enrol_test::blankTemplate(n);
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int32_t& v : order) {
      // About one entry in eight stops naming a view and becomes −1 to −3 or n to n + 4, which
      // exercises both ends of the range check.
      if (rng() % 8 == 0) v = rng() % 2 == 0 ? -1 - static_cast<int32_t>(rng() % 3) : n + static_cast<int32_t>(rng() % 5);
    }
    for (int32_t v = 0; v < n; ++v) rec->views[v]->matchCount = rng() % 4;
    for (int32_t i = 0; i < n; ++i) rec->info.viewOrder[i] = order[static_cast<size_t>(i)];

    std::vector<int32_t> expected = order;
    // Counts are 0 to 3 here, so −1 places entries without a view below even a count of zero.
    auto key = [&](int32_t v) -> int64_t {
      return v >= 0 && v < n ? static_cast<int64_t>(rec->views[v]->matchCount) : -1;
    };
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) { return key(a) > key(b); });
    updateViewOrder(rec);
    ASSERT_EQ(std::vector<int32_t>(rec->info.viewOrder, rec->info.viewOrder + n), expected) << "round " << round;
    freeTemplate(&rec);
  }
}

}  // namespace
