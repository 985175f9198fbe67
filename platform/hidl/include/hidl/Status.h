// Transport status of one HIDL call, host stand-in.
//
// A call either reached the other side (ok) or failed in transport (dead peer,
// failed transaction); the failure carries an exception code and a message.
#ifndef PLATFORM_HIDL_HIDL_STATUS_H_
#define PLATFORM_HIDL_HIDL_STATUS_H_

#include <cstdint>
#include <string>
#include <utility>

namespace android {

using status_t = int32_t;
constexpr status_t OK = 0;
constexpr status_t UNKNOWN_ERROR = INT32_MIN;

namespace hardware {

class Status {
 public:
  enum Exception : int32_t {
    EX_NONE = 0,
    EX_ILLEGAL_ARGUMENT = -3,
    EX_ILLEGAL_STATE = -5,
    EX_TRANSACTION_FAILED = -129,
  };

  static Status ok() { return Status(); }
  // Returns a failed status; EX_NONE gives an ok status.
  static Status fromExceptionCode(int32_t code, std::string message = "") {
    return Status(code, std::move(message));
  }

  Status() = default;

  bool isOk() const { return exception_ == EX_NONE; }
  int32_t exceptionCode() const { return exception_; }
  // Returns "No error" for an ok status, else the code and message.
  std::string description() const {
    if (isOk()) return "No error";
    return "Status(" + std::to_string(exception_) + "): '" + message_ + "'";
  }

 private:
  Status(int32_t code, std::string message) : exception_(code), message_(std::move(message)) {}

  int32_t exception_ = EX_NONE;
  std::string message_;
};

}  // namespace hardware
}  // namespace android

#endif  // PLATFORM_HIDL_HIDL_STATUS_H_
