// Verbose logging: VLOG(n) logs at INFO only when the verbosity level of its
// source module is at least n.
//
// Each statement site caches its module's level in one word: the high 16
// bits the level (kVlogDefaultLevel standing for the default level), the low
// 16 bits the low bits of the epoch it was computed at. SetModuleVlogLevel
// bumps the epoch, so every site recomputes on its next use. Levels come from
// rules of a glob pattern and a level ("vmodule": "pattern=level,..."): a
// pattern with a '/' is matched against the file's path up to its module
// name, any other against the module name (the base name up to its first
// '.', without a trailing "-inl"). With no rule the default level 0 holds.
//
//   VLOG(1) << "details";  // operands are not evaluated when off
//
// Any thread may test a site or add a rule at any time.
#ifndef BASE_VLOG_IS_ON_H_
#define BASE_VLOG_IS_ON_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging.h"

namespace base_logging {

// The level in a site word that stands for DefaultVlogLevel. Rule levels are
// clamped to +-kVlogMaxLevel when stored in a site word, so none aliases it.
inline constexpr int kVlogDefaultLevel = -32768;
inline constexpr int kVlogMaxLevel = 32767;

// A never-computed site word: default level at epoch 0 (always stale, since
// the epoch starts at 1).
inline constexpr int32_t kVlogSiteInitial = static_cast<int32_t>(0x80000000u);

extern std::atomic<uint32_t> vlog_epoch;
extern int default_vlog_level;

// Computes the site's level for file, stores it (unless another thread did
// meanwhile) and returns it (kVlogDefaultLevel for "default"). errno is
// unchanged.
int InitVlogSite(std::atomic<int32_t>* site, const char* file);

// The slow path of VlogSiteIsOn: recomputes a stale site.
bool VlogSiteIsOnSlow(std::atomic<int32_t>* site, int level, const char* file);

// True when the current Unix time in milliseconds matches the time mask in
// all its set bits (always, with the mask 0 of this system).
bool VlogTimeMaskMatches();

// True when the site's module has a level of at least level.
inline bool VlogSiteIsOn(std::atomic<int32_t>* site, int level, const char* file) {
  const uint32_t word = static_cast<uint32_t>(site->load(std::memory_order_acquire));
  const uint32_t epoch = vlog_epoch.load(std::memory_order_relaxed);
  if ((word & 0xffffu) == (epoch & 0xffffu)) {
    const int site_level = static_cast<int16_t>(word >> 16);
    if ((site_level == kVlogDefaultLevel ? default_vlog_level : site_level) < level) return false;
  }
  return VlogSiteIsOnSlow(site, level, file);
}

// '*' matches any run of characters, '?' exactly one, anything else itself.
bool GlobMatch(const char* pattern, size_t pattern_length, const char* text, size_t text_length);

// Sets the level of every rule whose pattern is exactly pattern; when none
// is, and no rule's pattern glob-matches the text of pattern, adds the rule
// (pattern, level). Always starts a new epoch. Returns the previous level:
// that of the first exact or glob-matching rule, else the default level.
int SetModuleVlogLevel(const char* pattern, int level);

// Applies "pattern=level" items separated by ','; a pattern runs from the
// previous ',' up to the next '='; an item whose level does not parse is
// skipped. flag_name is not used. Always returns true.
bool ParseVmodule(const char* flag_name, const std::string& value);

// Lets the statement form discard the stream of a LOG expression.
struct LogStreamVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace base_logging

// One site word per expansion: each lambda has a static of its own.
#define VLOG_IS_ON(level)                                                    \
  ([](int vlog_level) {                                                      \
    static std::atomic<int32_t> vlog_site{::base_logging::kVlogSiteInitial}; \
    return ::base_logging::VlogSiteIsOn(&vlog_site, vlog_level, __FILE__);   \
  }(level))

#define VLOG(level) !VLOG_IS_ON(level) ? (void)0 : ::base_logging::LogStreamVoidify() & LOG(INFO)

#endif  // BASE_VLOG_IS_ON_H_
