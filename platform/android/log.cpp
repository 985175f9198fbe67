// Host implementation of the Android log and kernel log stand-ins.
//
// One process-wide sink: entries are recorded for tests and written as one
// logcat-like line ("MM-DD HH:MM:SS.mmm PID TID P tag: text") with a single
// write(2), so lines of different threads never interleave.
#include <android/klog.h>
#include <android/log.h>
#include <android/log_capture.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The mutex guards the entries and both descriptor fields.
struct Sink {
  std::mutex mutex;
  std::vector<android_log::Entry> entries;
  int fd = -1;
  // Kept apart from fd because -1 also stands for no file named or a failed open; the flag stops
  // either from being tried again.
  bool fd_opened = false;
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // never destroyed: threads may log during exit
  return *sink;
}

char PriorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= 8) ? kLetters[prio] : '?';
}

// The caller must hold sink.mutex. The environment is read on the first entry only, so setting
// ANDROID_LOG_FILE later has no effect in this process.
int OutputFd(Sink& sink) {
  if (!sink.fd_opened) {
    sink.fd_opened = true;
    const char* path = std::getenv("ANDROID_LOG_FILE");
    sink.fd = (path && *path) ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  return sink.fd >= 0 ? sink.fd : STDERR_FILENO;
}

std::string FormatLine(char letter, const std::string& tag, const std::string& text) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char head[96];
  std::snprintf(head, sizeof head, "%02d-%02d %02d:%02d:%02d.%03d %5d %5d %c ", local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000), static_cast<int>(getpid()),
                static_cast<int>(syscall(SYS_gettid)), letter);
  // Trailing newlines are replaced by exactly one, so "a" and "a\n" print alike. Newlines inside
  // the text stay and split the entry over several lines.
  std::string line = head + tag + ": " + text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  line += '\n';
  return line;
}

void Record(int priority, char letter, const char* tag, const char* text) {
  // Opening and writing the sink can change errno; restoring it lets callers log between a failed
  // call and their look at errno.
  const int saved_errno = errno;
  // Keeps the text as given, with its trailing newlines; only the printed line is trimmed.
  android_log::Entry entry{priority, tag ? tag : "", text ? text : ""};
  const std::string line = FormatLine(letter, entry.tag, entry.text);
  Sink& sink = TheSink();
  {
    // One lock covers both recording and writing, so the output has the same order as the entries.
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.entries.push_back(std::move(entry));
    const ssize_t ignored = write(OutputFd(sink), line.data(), line.size());
    (void)ignored;
  }
  errno = saved_errno;
}

std::string VFormat(const char* fmt, va_list args) {
  // The measuring pass uses up its va_list, so it works on a copy and leaves args for the second
  // pass.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (length < 0) return std::string();
  // One byte more than the length for vsnprintf's terminator, cut off again by resize: "x" needs 2
  // bytes and ends with size 1.
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  Record(prio, PriorityLetter(prio), tag, text);
  return text ? static_cast<int>(std::char_traits<char>::length(text)) : 0;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = VFormat(fmt, args);
  va_end(args);
  return __android_log_write(prio, tag, text.c_str());
}

extern "C" void klog_write(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = VFormat(fmt, args);
  va_end(args);
  // The level is stored unchanged as the priority, so a 3 here is a kernel level, not
  // ANDROID_LOG_DEBUG; the letter K tells the printed lines apart.
  Record(level, 'K', "kernel", text.c_str());
}

namespace android_log {

std::vector<Entry> Captured() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  return sink.entries;
}

// Drops the entries only; the output descriptor stays open.
void Clear() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.entries.clear();
}

}  // namespace android_log
