// Per-thread slots torn down when their thread ends. Heap values are freed
// by their destructors: AddressSanitizer's leak check sees any that is not.
#include "base/per_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace base {
namespace {

// Atomic because DeleteInt runs in the ending threads, several of which may end at once.
std::atomic<int> deleted{0};
void DeleteInt(void* value) {
  delete static_cast<int*>(value);
  deleted.fetch_add(1);
}

// Puts itself back into its slot every time it is destroyed.
struct Refilling {
  int slot;
  int calls = 0;
};
// The destructor is given only the value, so the object carries its own slot index. Nothing is
// freed: the object belongs to the test's frame.
void Refill(void* value) {
  Refilling* self = static_cast<Refilling*>(value);
  ++self->calls;
  PerThread::ThreadSlots()[self->slot] = self;
}

class PerThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PerThread::CreateKey(); }
  void SetUp() override { deleted = 0; }
};

TEST_F(PerThreadTest, SlotsAreReleasedOverAtMostFourPasses) {
  const int plain = PerThread::AllocateSlot(DeleteInt);
  Refilling refill{PerThread::AllocateSlot(Refill)};
  const int without_destructor = PerThread::AllocateSlot(nullptr);
  // Once indices run out every later call gives -1, so a valid last index means the two before it
  // are valid too.
  ASSERT_GE(without_destructor, 0);
  int kept = 0;
  void** slots = nullptr;
  // Teardown runs as the thread ends, so the counts are read only after join(). The plain value
  // goes once; the refilled one is destroyed again in each pass until the passes are used up.
  std::thread([&] {
    slots = PerThread::ThreadSlots();
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(PerThread::ThreadSlots(), slots);
    EXPECT_TRUE(PerThread::IsRegistered(slots));
    slots[plain] = new int(7);
    slots[refill.slot] = &refill;
    slots[without_destructor] = &kept;
  }).join();
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(refill.calls, PerThread::kDestructorPasses);
  // The thread is gone, so the address is only looked up here, not read through.
  EXPECT_FALSE(PerThread::IsRegistered(slots));
}

// The eight odd-numbered threads each store a value under the same index in their own array; the
// other eight must end cleanly with no array at all.
TEST_F(PerThreadTest, ManyThreadsSomeWithoutSlots) {
  const int slot = PerThread::AllocateSlot(DeleteInt);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([slot, t] {
      if (t % 2 == 0) return;  // never asks for slots
      PerThread::ThreadSlots()[slot] = new int(t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(deleted.load(), 8);
}

// Holds only when no other test has run in this process, because each of them takes slots that are
// not given back.
TEST_F(PerThreadTest, SlotIndicesRunOut) {
  int handed_out = 0;
  while (PerThread::AllocateSlot(nullptr) >= 0) ++handed_out;
  EXPECT_EQ(handed_out, PerThread::kPerThreadSlots);  // fresh process: all free
  EXPECT_EQ(PerThread::AllocateSlot(nullptr), -1);
}

// A second key would give the running thread another array; the pointer must stay the same and the
// value be deleted once.
TEST_F(PerThreadTest, CreatingTheKeyAgainChangesNothing) {
  const int slot = PerThread::AllocateSlot(DeleteInt);
  std::thread([slot] {
    void** slots = PerThread::ThreadSlots();
    PerThread::CreateKey();
    EXPECT_EQ(PerThread::ThreadSlots(), slots);
    slots[slot] = new int(1);
  }).join();
  EXPECT_EQ(deleted.load(), 1);
}

}  // namespace
}  // namespace base
