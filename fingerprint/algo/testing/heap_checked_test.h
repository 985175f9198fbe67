// Fixture for algorithm tests: every test starts with fresh allocator
// counters and must end with no block of its own still live.
#ifndef FINGERPRINT_ALGO_TESTING_HEAP_CHECKED_TEST_H_
#define FINGERPRINT_ALGO_TESTING_HEAP_CHECKED_TEST_H_

#include <gtest/gtest.h>

#include "testing/test_allocator.h"

class HeapCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_allocator::reset();
    blocksAtStart_ = test_allocator::stats().liveBlocks;
  }
  void TearDown() override {
    EXPECT_EQ(test_allocator::stats().liveBlocks, blocksAtStart_) << "blocks leaked through the hooks";
  }

 private:
  int64_t blocksAtStart_ = 0;
};

#endif  // FINGERPRINT_ALGO_TESTING_HEAP_CHECKED_TEST_H_
