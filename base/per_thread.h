// Per-thread slots: each thread may own an array of kPerThreadSlots pointer
// slots; each slot index may have one destructor. When a thread that owns an
// array ends, the array is torn down: every non-null slot with a destructor
// is cleared and its destructor called with the old value, in up to
// kDestructorPasses passes (a destructor may store new values into slots of
// the same thread; a pass that calls nothing ends the teardown). Slots
// without a destructor keep their value and are not freed.
//
// The thread key is created at library load (CreateKey); until then
// ThreadSlots() must not be called.
#ifndef BASE_PER_THREAD_H_
#define BASE_PER_THREAD_H_

#include <pthread.h>

namespace base {

class PerThread {
 public:
  static constexpr int kPerThreadSlots = 512;
  static constexpr int kRegistrySize = 4096;
  static constexpr int kDestructorPasses = 4;

  using Destructor = void (*)(void* value);

  // Creates the thread key, once per process however often it is called; a
  // failure is a raw FATAL check that aborts.
  static void CreateKey();

  // Hands out the next free slot index with its destructor (may be null), or
  // -1 when all are in use. Indices are never given back.
  static int AllocateSlot(Destructor destructor);

  // The calling thread's slot array, created zero-filled on first use and
  // owned by the thread until it ends. Returns null when it cannot be made.
  static void** ThreadSlots();

  // Stores slots under the thread key for the calling thread; true on success.
  static bool SetThreadSlots(void** slots);

  // Tears down the slot array of the ending thread (nothing for null).
  static void KeyDest(void** slots);

  // True while the registry holds slots (for tests of the teardown).
  static bool IsRegistered(void** slots);
};

}  // namespace base

#endif  // BASE_PER_THREAD_H_
