/*
 * Gives each thread a lazily made array of pointer slots, kept under one pthread key and listed in
 * a global registry. CreateKey must have run before a thread asks for its array; ThreadSlots then
 * makes, stores and registers it, and pthread runs KeyDest when the thread ends. Slot indices and
 * destructors are shared between threads under a spinlock, while the registry works with atomics
 * alone.
 */
#include "base/per_thread.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"

namespace base {
namespace {

constexpr char kSourceFile[] = "base/per_thread.cc";
constexpr int kCreateKeyLine = 163;

pthread_key_t per_thread_key;
// glibc may hand out key 0, so a zero key cannot mean "not created".
std::once_flag key_once;

absl::base_internal::SpinLock destructors_lock(absl::kConstInit,
                                               absl::base_internal::SCHEDULE_KERNEL_ONLY);
PerThread::Destructor destructors[PerThread::kPerThreadSlots];  // guarded by destructors_lock
int slots_in_use = 0;                                           // guarded by destructors_lock

// Each thread's array, found by its owner and cleared when the thread ends.
// busy is 1 while an entry changes.
struct RegistryEntry {
  std::atomic<int> busy;
  std::atomic<void**> slots;
};
RegistryEntry registry[PerThread::kRegistrySize];

void Register(void** slots) {
  for (RegistryEntry& entry : registry) {
    // A failed exchange writes the entry's current value into expected, so it must be null again
    // for each entry.
    void** expected = nullptr;
    if (entry.slots.compare_exchange_strong(expected, slots, std::memory_order_seq_cst)) return;
  }
  // A full registry only loses the lookup; the array itself still works.
}

void Unregister(void** slots) {
  for (RegistryEntry& entry : registry) {
    if (entry.slots.load(std::memory_order_seq_cst) != slots) continue;
    entry.busy.store(1, std::memory_order_seq_cst);
    entry.slots.store(nullptr, std::memory_order_seq_cst);
    entry.busy.store(0, std::memory_order_seq_cst);
  }
}

extern "C" void PerThreadKeyDestructor(void* value) {
  PerThread::KeyDest(static_cast<void**>(value));
}

}  // namespace

void PerThread::CreateKey() {
  std::call_once(key_once, [] {
    if (pthread_key_create(&per_thread_key, PerThreadKeyDestructor) != 0) {
      absl::raw_logging_internal::RawLog(
          absl::LogSeverity::kFatal, kSourceFile, kCreateKeyLine, "Check %s failed: %s",
          "pthread_key_create(&per_thread_key, [](void* v) { "
          "PerThread::KeyDest(reinterpret_cast<void **>(v)); }) == 0",
          "");
    }
  });
}

int PerThread::AllocateSlot(Destructor destructor) {
  absl::base_internal::SpinLockHolder holder(&destructors_lock);
  if (slots_in_use == kPerThreadSlots) return -1;
  // The index returned is the count before the increment: the first call gets 0, the 512th gets
  // 511 and the next one gets -1.
  destructors[slots_in_use] = destructor;
  return slots_in_use++;
}

void** PerThread::ThreadSlots() {
  void** slots = static_cast<void**>(pthread_getspecific(per_thread_key));
  if (slots != nullptr) return slots;
  slots = static_cast<void**>(
      absl::base_internal::LowLevelAlloc::Alloc(sizeof(void*) * kPerThreadSlots));
  if (slots == nullptr) return nullptr;
  std::memset(slots, 0, sizeof(void*) * kPerThreadSlots);
  if (!SetThreadSlots(slots)) {
    absl::base_internal::LowLevelAlloc::Free(slots);
    return nullptr;
  }
  Register(slots);
  return slots;
}

bool PerThread::SetThreadSlots(void** slots) {
  return pthread_setspecific(per_thread_key, slots) == 0;
}

void PerThread::KeyDest(void** slots) {
  if (slots == nullptr) return;
  // Destructors run from this copy with the spinlock released, so one of them may itself call
  // AllocateSlot. A destructor added after the copy is not seen by this teardown.
  Destructor copy[kPerThreadSlots];
  {
    absl::base_internal::SpinLockHolder holder(&destructors_lock);
    std::memcpy(copy, destructors, sizeof copy);
  }
  // Destructors may still reach the thread's other slots.
  SetThreadSlots(slots);
  // A value stored into a later slot is picked up in the same pass, one stored into an earlier
  // slot or the same slot in the next. A destructor that refills its own slot each time is called
  // 4 times, and its last value is dropped with the array.
  for (int pass = 0; pass < kDestructorPasses; ++pass) {
    bool called = false;
    for (int i = 0; i < kPerThreadSlots; ++i) {
      void* value = slots[i];
      if (value == nullptr || copy[i] == nullptr) continue;
      // Cleared before the call, because clearing afterwards would wipe out a value that the
      // destructor stores here.
      slots[i] = nullptr;
      copy[i](value);
      called = true;
    }
    if (!called) break;
  }
  // With a non-null value left under the key, pthread could run the key destructor again on the
  // array that is freed below.
  SetThreadSlots(nullptr);
  Unregister(slots);
  absl::base_internal::LowLevelAlloc::Free(slots);
}

bool PerThread::IsRegistered(void** slots) {
  for (const RegistryEntry& entry : registry) {
    if (entry.slots.load(std::memory_order_seq_cst) == slots) return true;
  }
  return false;
}

}  // namespace base
