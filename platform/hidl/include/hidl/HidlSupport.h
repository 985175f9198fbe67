// Value types of HIDL method signatures, host stand-in: hidl_string,
// hidl_vec<T>, hidl_array<T, N>, and the results Return<T> / Return<void>.
//
// Return<T> carries either the callee's value or a transport failure; reading
// the value of a failed Return gives a value-initialised T.
#ifndef PLATFORM_HIDL_HIDL_HIDLSUPPORT_H_
#define PLATFORM_HIDL_HIDL_HIDLSUPPORT_H_

#include <hidl/Status.h>
#include <utils/RefBase.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace android {
namespace hardware {

class hidl_string {
 public:
  hidl_string() = default;
  hidl_string(const char* text) : text_(text ? text : "") {}
  hidl_string(std::string text) : text_(std::move(text)) {}

  // Returns the characters followed by a NUL; owned by this string.
  const char* c_str() const { return text_.c_str(); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  operator std::string() const { return text_; }
  bool operator==(const hidl_string&) const = default;

 private:
  std::string text_;
};

template <typename T>
class hidl_vec {
 public:
  hidl_vec() = default;
  hidl_vec(std::vector<T> items) : items_(std::move(items)) {}
  hidl_vec(std::initializer_list<T> items) : items_(items) {}

  size_t size() const { return items_.size(); }
  const T* data() const { return items_.data(); }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  operator std::vector<T>() const { return items_; }
  bool operator==(const hidl_vec&) const = default;

 private:
  std::vector<T> items_;
};

template <typename T, size_t N>
class hidl_array {
 public:
  hidl_array() = default;
  // Copies N elements from source.
  explicit hidl_array(const T* source) {
    for (size_t i = 0; i < N; ++i) items_[i] = source[i];
  }

  static constexpr size_t size() { return N; }
  const T* data() const { return items_.data(); }
  T* data() { return items_.data(); }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  bool operator==(const hidl_array&) const = default;

 private:
  std::array<T, N> items_{};
};

template <typename T>
class Return {
 public:
  Return(T value) : value_(std::move(value)) {}
  Return(Status status) : status_(std::move(status)) {}

  bool isOk() const { return status_.isOk(); }
  bool isDeadObject() const { return status_.exceptionCode() == Status::EX_TRANSACTION_FAILED; }
  std::string description() const { return status_.description(); }
  T withDefault(T fallback) const { return isOk() ? value_ : fallback; }
  operator T() const { return value_; }

 private:
  T value_{};
  Status status_;
};

template <>
class Return<void> {
 public:
  Return() = default;
  Return(Status status) : status_(std::move(status)) {}

  bool isOk() const { return status_.isOk(); }
  bool isDeadObject() const { return status_.exceptionCode() == Status::EX_TRANSACTION_FAILED; }
  std::string description() const { return status_.description(); }

 private:
  Status status_;
};

// The successful result of a method that returns nothing.
inline Return<void> Void() { return Return<void>(); }

}  // namespace hardware
}  // namespace android

#endif  // PLATFORM_HIDL_HIDL_HIDLSUPPORT_H_
