// Log messages of the JNI libraries, and the LOG and CHECK statements.
//
// A statement creates a temporary LogMessage, streams text into it, and the
// message is written when the statement ends: the line "basename:line text\n"
// goes to the Android log under the tag "native" and, as "native : line", to
// standard error. A FATAL message also writes "terminating.\n" at priority 7
// and then aborts the process. Logging never changes errno.
//
//   LOG(ERROR) << "No NN params";
//   CHECK(ptr != nullptr) << "while loading";
//   CHECK_LT(i, n);  // "Check failed: i < n (5 vs. 3) "
//
// Any thread may log; a message is private to its statement.
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <ctime>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"

namespace base_logging {

// Severities. A value below INFO is taken as INFO, one above FATAL as ERROR.
using Severity = int;
inline constexpr Severity INFO = 0;
inline constexpr Severity WARNING = 1;
inline constexpr Severity ERROR = 2;
inline constexpr Severity FATAL = 3;

// Returns "INFO", "WARNING", "ERROR", "FATAL", or "UNKNOWN" for any other
// value. The text is static.
const char* SeverityName(int severity);

// One message as the sinks see it.
struct LogRecord {
  const char* file;      // borrowed; must outlive the message
  const char* basename;  // into file, behind its last '/'
  int line;
  int severity;  // clamped
  absl::Time timestamp;
  std::tm local_time;
  std::string_view text;  // set at emission, into the message's own text
  int verbosity = -1;
};

// Receives every emitted record (except those collected in an output vector).
// A sink that logs does not re-enter the sinks on the same thread.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called on the logging thread; record is valid only during the call.
  virtual void Send(const LogRecord& record) = 0;
};

// Adds sink to the process-wide sink list. The sink is borrowed and must stay
// alive until RemoveLogSink(sink) returns.
void AddLogSink(LogSink* sink);

// Removes sink from the list; does nothing when it is not there.
void RemoveLogSink(LogSink* sink);

// The outcome of a comparison check: null text when the comparison held,
// otherwise an owning pointer to the failure text (consumed by the fatal
// message, which never returns, so it is never freed).
struct CheckOpResult {
  std::string* text = nullptr;
  explicit operator bool() const { return text != nullptr; }
};

class LogMessage {
 public:
  // Saves errno, takes the time and clamps severity. file is borrowed.
  LogMessage(const char* file, int line, int severity);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  // Emits the message; aborts when the severity is FATAL; otherwise restores
  // errno to its value at construction.
  ~LogMessage();

  std::ostream& stream() { return stream_; }

  // Reports file (borrowed, as in the constructor) and line as the message's
  // source place instead of the ones it was created with.
  void SetSourcePlace(const char* file, int line);

  // Streams s and gives the message back, so further operands can follow.
  LogMessage& operator<<(const std::string& s);

  // The finished text goes only into *out (no output, no sinks), except for
  // a FATAL message, which is also written out before the process aborts.
  // out is borrowed and must outlive the message.
  void SetOutputVector(std::vector<std::string>* out) { output_vector_ = out; }

  // The finished text is also assigned to *out; output happens as usual.
  void SetOutputString(std::string* out) { output_string_ = out; }

  // Appends ": <text of errno at construction> [<errno>]" at emission.
  void AppendErrnoText() { append_errno_ = true; }

 protected:
  // Writes the message out (or into the output vector); run once, by the
  // destructor.
  void Emit();

 private:
  // Appends everything to the message text; never reports failure.
  class MessageStreamBuffer : public std::streambuf {
   public:
    explicit MessageStreamBuffer(std::string* target) : target_(target) {}

   protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

   private:
    std::string* target_;
  };

  int saved_errno_;
  std::unique_ptr<LogRecord> record_;
  std::string text_;
  MessageStreamBuffer buffer_;
  std::ostream stream_;
  bool append_errno_ = false;
  std::vector<std::string>* output_vector_ = nullptr;
  std::string* output_string_ = nullptr;
};

// A FATAL message: emits and aborts; never returns.
class FatalLogMessage : public LogMessage {
 public:
  FatalLogMessage(const char* file, int line);
  // The text starts with "Check failed: ", the failure text and one blank.
  FatalLogMessage(const char* file, int line, CheckOpResult result);
  [[noreturn]] ~FatalLogMessage();
};

// Returns true, incrementing *counter, while *counter is below n; false from
// then on.
bool CountLogOccurrence(int* counter, int n);

// Writes line at the priority of severity under tag to the Android log and
// as "tag : line" to standard error; for FATAL also "terminating.\n" at
// priority 7. INFO is written at 2 when verbosity >= 2, at 3 when it is 1,
// else at 4. errno is unchanged; failing writes are ignored.
void WriteToAndroidLogAndStderr(int severity, int verbosity, const std::string& tag,
                                const std::string& line);

// Returns the text of errnum, or "Unknown error <errnum>" when the C library
// has none. errno is unchanged.
std::string StrError(int errnum);

}  // namespace base_logging

#define BASE_LOG_MESSAGE_INFO(file, line) ::base_logging::LogMessage(file, line, ::base_logging::INFO)
#define BASE_LOG_MESSAGE_WARNING(file, line) \
  ::base_logging::LogMessage(file, line, ::base_logging::WARNING)
#define BASE_LOG_MESSAGE_ERROR(file, line) \
  ::base_logging::LogMessage(file, line, ::base_logging::ERROR)
#define BASE_LOG_MESSAGE_FATAL(file, line) ::base_logging::FatalLogMessage(file, line)

// LOG(INFO|WARNING|ERROR|FATAL) << ...;
#define LOG(severity) BASE_LOG_MESSAGE_##severity(__FILE__, __LINE__).stream()

// As LOG, for a message whose reported source place is fixed (file is a
// string literal; its text up to the last '/' is not printed).
#define LOG_AT(severity, file, line) BASE_LOG_MESSAGE_##severity(file, line).stream()

#include "base/check.h"

#endif  // BASE_LOGGING_H_
