// sp<T>: the strong pointer that owns RefBase objects, host stand-in.
//
// Copying an sp adds a reference, destroying or resetting one drops it. An
// empty sp compares equal to nullptr. sp<T> converts to sp<U> wherever T* does.
#ifndef PLATFORM_HIDL_UTILS_STRONGPOINTER_H_
#define PLATFORM_HIDL_UTILS_STRONGPOINTER_H_

#include <cstddef>
#include <utility>

namespace android {

template <typename T>
class sp {
 public:
  sp() = default;
  sp(std::nullptr_t) {}
  sp(T* other) : ptr_(other) { acquire(); }
  sp(const sp& other) : ptr_(other.ptr_) { acquire(); }
  sp(sp&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  template <typename U>
  sp(const sp<U>& other) : ptr_(other.get()) { acquire(); }
  ~sp() { release(); }

  sp& operator=(const sp& other) { return reset(other.ptr_); }
  sp& operator=(sp&& other) noexcept {
    if (this != &other) {
      release();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  sp& operator=(T* other) { return reset(other); }
  sp& operator=(std::nullptr_t) { return reset(nullptr); }

  // Drops the current reference (if any). Leaves the sp empty.
  void clear() { reset(nullptr); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  template <typename U>
  bool operator==(const sp<U>& other) const { return ptr_ == other.get(); }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }

 private:
  // Takes the new reference before dropping the old one, so assigning an sp
  // the object it already holds never deletes that object.
  sp& reset(T* other) {
    if (other) other->incStrong(this);
    T* old = std::exchange(ptr_, other);
    if (old) old->decStrong(this);
    return *this;
  }
  void acquire() {
    if (ptr_) ptr_->incStrong(this);
  }
  void release() {
    if (ptr_) ptr_->decStrong(this);
    ptr_ = nullptr;
  }

  T* ptr_ = nullptr;
};

}  // namespace android

#endif  // PLATFORM_HIDL_UTILS_STRONGPOINTER_H_
