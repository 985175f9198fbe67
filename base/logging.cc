#include "base/logging.h"

#include <android/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "absl/time/clock.h"

namespace base_logging {
namespace {

constexpr char kLogTag[] = "native";

int ClampSeverity(int severity) {
  if (severity < INFO) return INFO;
  if (severity > FATAL) return ERROR;
  return severity;
}

const char* Basename(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The registered sinks, guarded by their mutex.
struct SinkList {
  std::mutex mutex;
  std::vector<LogSink*> sinks;  // guarded by mutex
};

SinkList& Sinks() {
  static SinkList* list = new SinkList;  // never destroyed: threads may log during exit
  return *list;
}

// Set while this thread hands a record to the sinks, so a sink that logs
// does not re-enter them.
thread_local bool delivering_to_sinks = false;

void SendToSinks(const LogRecord& record) {
  if (delivering_to_sinks) return;
  delivering_to_sinks = true;
  SinkList& list = Sinks();
  {
    std::lock_guard<std::mutex> lock(list.mutex);
    for (LogSink* sink : list.sinks) sink->Send(record);
  }
  delivering_to_sinks = false;
}

// strerror_r comes in two forms: POSIX returns a status and fills the
// buffer, GNU returns the text (possibly a static one).
[[maybe_unused]] const char* StrErrorResult(int status, const char* buffer) { return status == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* StrErrorResult(const char* text, const char*) { return text; }

}  // namespace

const char* SeverityName(int severity) {
  switch (severity) {
    case INFO: return "INFO";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case FATAL: return "FATAL";
    default: return "UNKNOWN";
  }
}

void AddLogSink(LogSink* sink) {
  SinkList& list = Sinks();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.sinks.push_back(sink);
}

void RemoveLogSink(LogSink* sink) {
  SinkList& list = Sinks();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.sinks.erase(std::remove(list.sinks.begin(), list.sinks.end(), sink), list.sinks.end());
}

std::streamsize LogMessage::MessageStreamBuffer::xsputn(const char* s, std::streamsize n) {
  target_->append(s, static_cast<size_t>(n));
  return n;
}

LogMessage::MessageStreamBuffer::int_type LogMessage::MessageStreamBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    target_->push_back(traits_type::to_char_type(c));
  }
  return 1;
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : saved_errno_(errno),
      record_(new LogRecord{file, Basename(file), line, ClampSeverity(severity), absl::Now(), {},
                            {}, -1}),
      buffer_(&text_),
      stream_(&buffer_) {
  const std::time_t seconds = absl::ToTimeT(record_->timestamp);
  localtime_r(&seconds, &record_->local_time);
  // The first localtime_r of a process reads the time zone and may set
  // errno; the statement's operands (often errno itself) are evaluated after
  // this constructor and must see the caller's value.
  errno = saved_errno_;
  stream_.setf(std::ios_base::showbase);
}

LogMessage::~LogMessage() {
  Emit();
  if (record_->severity == FATAL) std::abort();
  errno = saved_errno_;
}

void LogMessage::SetSourcePlace(const char* file, int line) {
  record_->file = file;
  record_->basename = Basename(file);
  record_->line = line;
}

LogMessage& LogMessage::operator<<(const std::string& s) {
  stream_ << s;
  return *this;
}

void LogMessage::Emit() {
  if (append_errno_) {
    text_ += ": " + StrError(saved_errno_) + " [" + std::to_string(saved_errno_) + "]";
  }
  if (output_vector_ != nullptr) {
    output_vector_->push_back(text_);
    // The process ends right after a FATAL message, so its collector never
    // reads the vector: the text is written out as well.
    if (record_->severity != FATAL) return;
  }
  if (output_string_ != nullptr) *output_string_ = text_;
  record_->text = text_;
  const std::string line =
      std::string(record_->basename) + ":" + std::to_string(record_->line) + " " + text_ + "\n";
  WriteToAndroidLogAndStderr(record_->severity, record_->verbosity, kLogTag, line);
  SendToSinks(*record_);
}

FatalLogMessage::FatalLogMessage(const char* file, int line) : LogMessage(file, line, FATAL) {}

FatalLogMessage::FatalLogMessage(const char* file, int line, CheckOpResult result)
    : LogMessage(file, line, FATAL) {
  stream() << "Check failed: " << *result.text << " ";
}

FatalLogMessage::~FatalLogMessage() {
  Emit();
  std::abort();
}

bool CountLogOccurrence(int* counter, int n) {
  if (*counter >= n) return false;
  ++*counter;
  return true;
}

void WriteToAndroidLogAndStderr(int severity, int verbosity, const std::string& tag,
                                const std::string& line) {
  const int saved_errno = errno;
  int priority;
  if (severity >= WARNING && severity <= FATAL) {
    priority = severity + 4;
  } else if (verbosity >= 2) {
    priority = ANDROID_LOG_VERBOSE;
  } else if (verbosity == 1) {
    priority = ANDROID_LOG_DEBUG;
  } else {
    priority = ANDROID_LOG_INFO;
  }
  __android_log_write(priority, tag.c_str(), line.c_str());
  std::fprintf(stderr, "%s : %s", tag.c_str(), line.c_str());
  if (severity == FATAL) __android_log_write(ANDROID_LOG_FATAL, tag.c_str(), "terminating.\n");
  errno = saved_errno;
}

std::string StrError(int errnum) {
  const int saved_errno = errno;
  char buffer[100];
  buffer[0] = '\0';
  const char* text = StrErrorResult(strerror_r(errnum, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') {
    std::snprintf(buffer, sizeof buffer, "Unknown error %d", errnum);
    text = buffer;
  }
  std::string result(text);
  errno = saved_errno;
  return result;
}

}  // namespace base_logging
