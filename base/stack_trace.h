// Stack dumps of the calling thread, with Abseil's stack-trace collector and
// symboliser. Safe where allocation is not (except CurrentStackTraceText):
// lines are formatted into fixed buffers on the stack.
#ifndef BASE_STACK_TRACE_H_
#define BASE_STACK_TRACE_H_

#include <string>

namespace base_logging {

using StackTraceWriter = void (*)(const char* text, void* arg);

// Hands writer one line per return address of the calling thread (at most
// 32), innermost first, skipping the skip innermost frames besides its own:
//   "    @ <pc right-aligned in 10>  <symbol or (unknown)>\n"
// Lines longer than 1023 characters are cut.
void DumpStackTrace(int skip, StackTraceWriter writer, void* arg);

// Formats the dump line of return address pc into line[0, size): its symbol
// (looked up for pc - 1, then pc) or "(unknown)".
void FormatStackTraceLine(const void* pc, char* line, int size);

// Dumps the stack of the caller to standard error and aborts.
[[noreturn]] void DumpStackTraceAndAbort();

// Returns "Stack trace:\n" followed by the dump of the caller's stack.
std::string CurrentStackTraceText();

// Writes text (up to its terminating zero) to file descriptor 2 with Abseil's
// raw write; errno is unchanged.
void WriteToStderr(const char* text);

// Appends text to *out.
void AppendToString(const char* text, std::string* out);

}  // namespace base_logging

#endif  // BASE_STACK_TRACE_H_
