// CHECK and the comparison checks CHECK_EQ, CHECK_NE, CHECK_LE, CHECK_LT,
// CHECK_GE, CHECK_GT. Included through base/logging.h.
//
// A check that holds costs its condition (one comparison, no allocation) and
// evaluates nothing else. A check that fails writes one FATAL message,
// "Check failed: <condition> " or "Check failed: a < b (<a> vs. <b>) ", then
// whatever the statement streams after it, and aborts the process. Each
// operand of a comparison check is evaluated exactly once.
#ifndef BASE_CHECK_H_
#define BASE_CHECK_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "base/logging.h"

namespace base_logging {

// Writes a check operand with its ordinary stream output. A null character
// pointer prints as the null pointer it is: streamed as text it would put the
// stream in a failed state and cut the rest of the failure text.
template <typename T>
void WriteCheckOpValue(std::ostream& os, const T& value) {
  if constexpr (std::is_pointer_v<T> &&
                (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> ||
                 std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, signed char> ||
                 std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, unsigned char>)) {
    if (value == nullptr) {
      os << static_cast<const void*>(value);
      return;
    }
  }
  os << value;
}

// A printable character (0x20 to 0x7e) between single quotes, any other as
// "char value <code>". Signed and unsigned characters print the same way.
void WriteCheckOpValue(std::ostream& os, char value);
void WriteCheckOpValue(std::ostream& os, signed char value);
void WriteCheckOpValue(std::ostream& os, unsigned char value);

// A null-pointer literal prints as "nullptr".
void WriteCheckOpValue(std::ostream& os, std::nullptr_t);

// Assembles "<expression> (<a> vs. <b>)" for a failed comparison.
class CheckOpMessage {
 public:
  // Writes expression_text and " (".
  explicit CheckOpMessage(const char* expression_text);
  CheckOpMessage(const CheckOpMessage&) = delete;
  CheckOpMessage& operator=(const CheckOpMessage&) = delete;
  ~CheckOpMessage();

  // The stream that takes the first operand.
  std::ostream* ForFirstOperand() { return stream_; }

  // Writes " vs. " and returns the stream that takes the second operand.
  std::ostream* ForSecondOperand();

  // Writes ")" and returns the whole text; the caller owns it.
  std::string* TakeText();

 private:
  std::ostringstream* stream_;
};

// Builds the failure text; out of line of the comparison so that a passing
// check stays one comparison.
template <typename A, typename B>
[[gnu::noinline, gnu::cold]] std::string* MakeCheckOpText(const A& a, const B& b,
                                                          const char* expression_text) {
  CheckOpMessage message(expression_text);
  WriteCheckOpValue(*message.ForFirstOperand(), a);
  WriteCheckOpValue(*message.ForSecondOperand(), b);
  return message.TakeText();
}

// The operands compare with their own types, as the plain operator would;
// mixing signed and unsigned operands is the caller's choice.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define BASE_DEFINE_CHECK_OP_IMPL(name, op)                                              \
  template <typename A, typename B>                                                      \
  inline CheckOpResult Check##name##Impl(const A& a, const B& b, const char* text) {     \
    if (a op b) [[likely]]                                                               \
      return CheckOpResult{};                                                            \
    return CheckOpResult{MakeCheckOpText(a, b, text)};                                   \
  }
BASE_DEFINE_CHECK_OP_IMPL(EQ, ==)
BASE_DEFINE_CHECK_OP_IMPL(NE, !=)
BASE_DEFINE_CHECK_OP_IMPL(LE, <=)
BASE_DEFINE_CHECK_OP_IMPL(LT, <)
BASE_DEFINE_CHECK_OP_IMPL(GE, >=)
BASE_DEFINE_CHECK_OP_IMPL(GT, >)
#undef BASE_DEFINE_CHECK_OP_IMPL
#pragma GCC diagnostic pop

}  // namespace base_logging

// The loop body runs at most once: the fatal message never returns. The
// expression text comes from the outer macros, which stringize their
// arguments before any macro in them (errno, INT_MAX) is expanded.
#define BASE_CHECK(file, line, condition, text)           \
  while (!(condition))                                    \
  ::base_logging::FatalLogMessage(file, line).stream()    \
      << "Check failed: " text " "

#define BASE_CHECK_OP(name, file, line, a, b, text)                                     \
  while (::base_logging::CheckOpResult base_check_op_result =                           \
             ::base_logging::Check##name##Impl((a), (b), text))                         \
  ::base_logging::FatalLogMessage(file, line, base_check_op_result).stream()

#define CHECK(condition) BASE_CHECK(__FILE__, __LINE__, condition, #condition)
#define CHECK_EQ(a, b) BASE_CHECK_OP(EQ, __FILE__, __LINE__, a, b, #a " == " #b)
#define CHECK_NE(a, b) BASE_CHECK_OP(NE, __FILE__, __LINE__, a, b, #a " != " #b)
#define CHECK_LE(a, b) BASE_CHECK_OP(LE, __FILE__, __LINE__, a, b, #a " <= " #b)
#define CHECK_LT(a, b) BASE_CHECK_OP(LT, __FILE__, __LINE__, a, b, #a " < " #b)
#define CHECK_GE(a, b) BASE_CHECK_OP(GE, __FILE__, __LINE__, a, b, #a " >= " #b)
#define CHECK_GT(a, b) BASE_CHECK_OP(GT, __FILE__, __LINE__, a, b, #a " > " #b)

// As above, for a check whose reported source place is fixed.
#define CHECK_AT(file, line, condition) BASE_CHECK(file, line, condition, #condition)
#define CHECK_EQ_AT(file, line, a, b) BASE_CHECK_OP(EQ, file, line, a, b, #a " == " #b)
#define CHECK_NE_AT(file, line, a, b) BASE_CHECK_OP(NE, file, line, a, b, #a " != " #b)
#define CHECK_LE_AT(file, line, a, b) BASE_CHECK_OP(LE, file, line, a, b, #a " <= " #b)
#define CHECK_LT_AT(file, line, a, b) BASE_CHECK_OP(LT, file, line, a, b, #a " < " #b)
#define CHECK_GE_AT(file, line, a, b) BASE_CHECK_OP(GE, file, line, a, b, #a " >= " #b)
#define CHECK_GT_AT(file, line, a, b) BASE_CHECK_OP(GT, file, line, a, b, #a " > " #b)

#endif  // BASE_CHECK_H_
