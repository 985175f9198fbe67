/*
 * Collects the return addresses of the calling thread, formats each as one line of text and hands
 * it to a writer callback, which sends it to standard error or appends it to a string. The skip
 * counts passed along rely on each dumping function having a frame of its own, so inlining one of
 * them would hide a frame of the caller.
 */
#include "base/stack_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"

namespace base_logging {
namespace {

constexpr int kMaxFrames = 32;
constexpr int kSymbolSize = 1024;
constexpr int kLineSize = 1024;
constexpr char kLinePrefix[] = "    ";
constexpr int kAddressWidth = 10;

void WriteToStderrWithArg(const char* text, void*) { WriteToStderr(text); }

void AppendToStringWithArg(const char* text, void* arg) {
  AppendToString(text, static_cast<std::string*>(arg));
}

}  // namespace

void FormatStackTraceLine(const void* pc, char* line, int size) {
  char symbol[kSymbolSize];
  // A return address may lie just past the end of its caller's function;
  // the byte before it belongs to the call itself.
  const char* name = "(unknown)";
  if (absl::Symbolize(static_cast<const char*>(pc) - 1, symbol, sizeof symbol) ||
      absl::Symbolize(pc, symbol, sizeof symbol)) {
    name = symbol;
  }
  // A short address is padded on the left: 0x1234 fills 6 of the 10 places and gets 4 more blanks
  // before it. A longer one is printed whole.
  std::snprintf(line, static_cast<size_t>(size), "%s@ %*p  %s\n", kLinePrefix, kAddressWidth, pc,
                name);
}

// Never inlined, so that its own frame is the one it skips.
__attribute__((noinline)) void DumpStackTrace(int skip, StackTraceWriter writer, void* arg) {
  void* pcs[kMaxFrames];
  // The extra 1 leaves out the frame of this function. Both callers below pass 1 to drop their own
  // frame too, so their dumps start at the function that called them.
  const int depth = absl::GetStackTrace(pcs, kMaxFrames, skip + 1);
  for (int i = 0; i < depth; ++i) {
    char line[kLineSize];
    FormatStackTraceLine(pcs[i], line, sizeof line);
    writer(line, arg);
  }
}

__attribute__((noinline)) void DumpStackTraceAndAbort() {
  DumpStackTrace(1, WriteToStderrWithArg, nullptr);
  std::abort();
}

__attribute__((noinline)) std::string CurrentStackTraceText() {
  std::string text = "Stack trace:\n";
  DumpStackTrace(1, AppendToStringWithArg, &text);
  return text;
}

void WriteToStderr(const char* text) {
  // The write may change errno, which the code being reported on may still want to read.
  const int saved_errno = errno;
  absl::raw_logging_internal::AsyncSignalSafeWriteToStderr(text, std::strlen(text));
  errno = saved_errno;
}

void AppendToString(const char* text, std::string* out) { out->append(text); }

}  // namespace base_logging
