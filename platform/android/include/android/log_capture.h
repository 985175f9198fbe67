// Test access to what the Android log and kernel log stand-ins received.
//
// Entries are kept in order of arrival, process-wide, guarded by a mutex, so
// any thread may log while a test reads. Kernel-log lines are recorded with
// the tag "kernel" and their level as priority.
#ifndef PLATFORM_ANDROID_LOG_CAPTURE_H_
#define PLATFORM_ANDROID_LOG_CAPTURE_H_

#include <string>
#include <vector>

namespace android_log {

struct Entry {
  int priority;
  std::string tag;
  std::string text;

  bool operator==(const Entry&) const = default;
};

// Returns a copy of every entry recorded since the last Clear().
std::vector<Entry> Captured();

// Forgets every recorded entry.
void Clear();

}  // namespace android_log

#endif  // PLATFORM_ANDROID_LOG_CAPTURE_H_
