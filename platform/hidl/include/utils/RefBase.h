// Reference-counted base of every HIDL interface object, host stand-in.
//
// An object derived from RefBase is owned by the strong pointers (sp<T>) that
// name it and is deleted when the last one lets go. Counting is atomic, so
// pointers may be copied and dropped on any thread. An object that is never
// held by an sp<T> is never deleted by this class.
#ifndef PLATFORM_HIDL_UTILS_REFBASE_H_
#define PLATFORM_HIDL_UTILS_REFBASE_H_

#include <atomic>
#include <cstdint>

namespace android {

class RefBase {
 public:
  RefBase(const RefBase&) = delete;
  RefBase& operator=(const RefBase&) = delete;

  // Adds one strong reference. The id names the holder; it is not used here.
  void incStrong(const void* id) const;

  // Drops one strong reference; deletes the object when it was the last.
  void decStrong(const void* id) const;

  // Returns the number of strong references now held (for tests).
  int32_t getStrongCount() const;

 protected:
  RefBase() = default;
  virtual ~RefBase() = default;

 private:
  mutable std::atomic<int32_t> strong_count_{0};
};

}  // namespace android

#include <utils/StrongPointer.h>

#endif  // PLATFORM_HIDL_UTILS_REFBASE_H_
